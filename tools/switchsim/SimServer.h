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
  /// How long a connection the switch has closed (quit, refused logins) is
  /// still read, so that what the client sent meanwhile does not turn the
  /// close into a reset that would throw away the switch's last reply.
  static constexpr std::chrono::milliseconds cLingerLimit{2000};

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
  void Write(const TSwitch& ASwitch, const std::string& ALine);
  void ReadFrom(TClient& AClient);
  /// Sends what is pending; false when the client is gone.
  bool Flush(TClient& AClient);
  void Drop(int AFd, const std::string& AWhy);
  /// Closes the switch's side once its output is out and reads on until the
  /// client closes too (or cLingerLimit has passed), logging AWhy now.
  void Linger(TClient& AClient, const std::string& AWhy);
  void Publish(TClient& AClient);
  /// Closes the clients whose time to log in is over; answers how long until
  /// the next one's is, in ms for epoll_wait() (-1: none is waiting).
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
};

}  // namespace SwitchSim
