#pragma once
// The TCP side: one poll() loop serves the listening socket, every client and the
// signal pipe. No thread per client.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "SimCommands.h"
#include "SimLog.h"

namespace SwitchSim {

class TSimServer {
 public:
  static constexpr std::size_t cMaxClients = 64;
  /// A client that lets this much unread output pile up is dropped.
  static constexpr std::size_t cMaxPendingOutput = 256 * 1024;

  TSimServer(TCredentials ACredentials, TSimLog& ALog);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  /// Binds and listens; false with a message for standard error on failure.
  bool Listen(const std::string& AAddress, std::uint16_t APort, std::string& AError);
  /// Serves until SIGINT or SIGTERM; returns the exit code.
  int Run();

 private:
  struct TClient;
  void Accept();
  void ReadFrom(TClient& AClient);
  /// Sends what is pending; false when the client is gone.
  bool Flush(TClient& AClient);
  void Drop(int AFd, const std::string& AWhy);
  void Publish(TClient& AClient);

  TCredentials fCredentials;
  TSimLog& fLog;
  TOutlets fOutlets{};
  int fListenFd = -1;
  int fSignalRead = -1;
  unsigned fNextId = 1;
  std::map<int, std::unique_ptr<TClient>> fClients;
};

}  // namespace SwitchSim
