#pragma once
// The TCP side: one epoll loop serves the listening sockets, every client and the
// signal pipe. No thread per client. Each listening address is a switch of its
// own, with its own outlets.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SimCommands.h"
#include "SimLog.h"

namespace SwitchSim {

class TSimServer {
 public:
  /// Per switch.
  static constexpr std::size_t cMaxClients = 64;
  /// A client that lets this much unread output pile up is dropped.
  static constexpr std::size_t cMaxPendingOutput = 256 * 1024;
  /// A client that has not logged in by then is closed: idle connections
  /// would otherwise take every place for good.
  static constexpr std::chrono::milliseconds cDefaultLoginLimit{60000};
  /// A connection closed after a last reply (busy, no login, quit, refused logins) is read from,
  /// and what it sends dropped, for at most this long before its close: a
  /// close with unread input would reset it, and its reply could be lost.
  static constexpr std::chrono::milliseconds cLastReplyDrain{1000};
  /// When accepting fails for want of descriptors or memory, it pauses until a
  /// connection is closed, or this long at most.
  static constexpr std::chrono::milliseconds cAcceptPause{1000};

  /// ATagLines: every log line of a switch starts with its "ADDR:PORT " (for several switches).
  TSimServer(TCredentials ACredentials, TSimLog& ALog, bool ATagLines = false);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  /// Adds a switch that listens on AAddress:APort; false with a message for
  /// standard error, naming the address, on failure.
  bool Listen(const std::string& AAddress, std::uint16_t APort, std::string& AError);
  /// How long a client may stay without logging in (above 0).
  void SetLoginLimit(std::chrono::milliseconds ALimit) { fLoginLimit = ALimit; }
  /// Serves until SIGINT or SIGTERM; returns the exit code.
  int Run();

 private:
  struct TSwitch;
  struct TClient;
  void Accept(TSwitch& ASwitch);
  /// Sends the busy reply to a connection that gets no place, then closes it politely.
  void Refuse(TSwitch& ASwitch, int AFd, const std::string& APeer, const std::string& AWhy);
  /// Shuts the writing side of AFd and drains it until the peer closes or
  /// cLastReplyDrain has passed; then it is closed.
  void CloseAfterReply(int AFd);
  void DrainClosing(int AFd);
  void CloseClosing(int AFd);
  /// A descriptor was given back: accepting resumes if it was paused.
  void DescriptorFreed();
  void PauseAccepting();
  void ResumeAccepting();
  void Write(const TSwitch& ASwitch, const std::string& ALine);
  void ReadFrom(TClient& AClient);
  /// Sends what is pending; false when the client is gone.
  bool Flush(TClient& AClient);
  /// Ends the client: logs AWhy and closes, or with ALastReply closes after a
  /// last reply (CloseAfterReply).
  void Drop(int AFd, const std::string& AWhy, bool ALastReply = false);
  void Publish(TClient& AClient);
  /// Closes the clients whose time to log in is over, and the connections
  /// whose drain is over; resumes accepting when its pause is over. Answers
  /// how long until the next of these, in ms for epoll_wait() (-1: none).
  int CloseLateClients();
  void Watch(int AFd, std::uint32_t AEvents);
  /// Asks epoll for what the client now waits for: input, room for output.
  void Rewatch(TClient& AClient);

  TCredentials fCredentials;
  TSimLog& fLog;
  bool fTagLines;
  std::chrono::milliseconds fLoginLimit = cDefaultLoginLimit;
  std::vector<std::unique_ptr<TSwitch>> fSwitches;
  int fSignalRead = -1;
  int fEpollFd = -1;
  unsigned fNextId = 1;
  std::map<int, std::unique_ptr<TClient>> fClients;
  /// Connections after their last reply, and when each is closed at the latest.
  std::map<int, std::chrono::steady_clock::time_point> fClosing;
  /// Held open to be given up when accept runs out of descriptors: room to
  /// take that client and tell it the simulator is busy.
  int fSpareFd = -1;
  bool fAcceptPaused = false;
  std::chrono::steady_clock::time_point fAcceptPausedUntil;
};

}  // namespace SwitchSim
