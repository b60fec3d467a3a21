#pragma once
// The TCP side: one poll() loop serves the listening sockets, every client and the
// signal pipe. No thread per client. Each listening address is a switch of its
// own, with its own outlets.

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

  /// ATagLines: every log line of a switch starts with its "ADDR:PORT " (for several switches).
  TSimServer(TCredentials ACredentials, TSimLog& ALog, bool ATagLines = false);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  /// Adds a switch that listens on AAddress:APort; false with a message for
  /// standard error, naming the address, on failure.
  bool Listen(const std::string& AAddress, std::uint16_t APort, std::string& AError);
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
  void Publish(TClient& AClient);

  TCredentials fCredentials;
  TSimLog& fLog;
  bool fTagLines;
  std::vector<std::unique_ptr<TSwitch>> fSwitches;
  int fSignalRead = -1;
  unsigned fNextId = 1;
  std::map<int, std::unique_ptr<TClient>> fClients;
};

}  // namespace SwitchSim
