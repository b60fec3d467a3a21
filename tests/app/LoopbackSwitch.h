#pragma once
// A stand-in switch for the window's tests: listens on one loopback address,
// port 1234, accepts every connection, records each connection's octets and
// can greet, send and close its side on demand.

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"

class TLoopbackSwitch {
 public:
  /// Binds AAddress:APort (raises std::runtime_error when it cannot) and starts accepting.
  explicit TLoopbackSwitch(const char* AAddress, std::uint16_t APort = 1234);
  ~TLoopbackSwitch();
  TLoopbackSwitch(const TLoopbackSwitch&) = delete;
  TLoopbackSwitch& operator=(const TLoopbackSwitch&) = delete;

  /// Octets sent on every new connection as soon as it is accepted.
  void SetGreeting(std::string AOctets);

  std::size_t ConnectionCount() const;
  /// Everything received so far on connection AIndex (0 = the first).
  std::string Received(std::size_t AIndex) const;
  /// True once the client ended connection AIndex.
  bool ClientClosed(std::size_t AIndex) const;

  /// Sends on the newest connection; answers false when the send failed.
  bool Send(const std::string& AOctets);
  /// Ends the sending side of the newest connection, as a switch that hangs up.
  void CloseNewest();
  /// Resets the newest connection (the client sees "Connection reset by
  /// peer.") and waits until the client's socket has taken the reset; its
  /// descriptor stays open like the others. False when that did not happen.
  bool ResetNewest();

 private:
  struct TConnection {
    TestSupport::TPeer Peer;
    std::string Received;
    bool ClientClosed = false;
  };
  void Loop();

  TestSupport::TListener fListener;
  int fWakeFds[2] = {-1, -1};
  mutable std::mutex fLock;
  std::condition_variable fResetDone;
  std::uint64_t fResetsRequested = 0;
  std::uint64_t fResetsDone = 0;
  std::string fGreeting;
  std::vector<TConnection> fConnections;  // descriptors stay open until destruction
  std::jthread fThread;
};
