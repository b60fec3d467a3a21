#pragma once
// A switch of the test's own, for what the simulator never does: it accepts
// one connection on 127.0.0.1 (a port the system picks) and hands every line
// the client writes to the test's script, on a thread of its own, until the
// client closes. The script answers (or stays silent, or waits first); the
// lines are kept for the test to compare afterwards.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"

namespace TestSupport {

class TScriptedSwitch {
 public:
  /// Called for each line (its line end removed) with its number, 0 for the
  /// first (the login line); it sends with APeer.Send.
  using TScript = std::function<void(TPeer& APeer, const std::string& ALine, int AIndex)>;

  explicit TScriptedSwitch(TScript AScript);
  ~TScriptedSwitch();
  TScriptedSwitch(const TScriptedSwitch&) = delete;
  TScriptedSwitch& operator=(const TScriptedSwitch&) = delete;

  std::uint16_t Port() const { return fListener.Port(); }
  /// "127.0.0.1:PORT".
  std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }
  /// Waits until the client has closed (or the patience ran out): every line it wrote, in order.
  std::vector<std::string> Lines();

 private:
  void Serve();

  TScript fScript;
  TListener fListener;
  std::mutex fLock;
  std::vector<std::string> fLines;
  std::atomic<bool> fEnded{false};
  std::thread fThread{[this] { Serve(); }};  // last: the others are ready
};

/// A script for a switch whose outlet lines get no answer and whose status
/// command "status" is answered with outlet AOutlet's state: ON until the
/// AOffAt-th query (counted from 1), OFF from it on (0: never), each of
/// AOthers (e.g. "Port 1: ON\r\n") before it.
TScriptedSwitch::TScript TurnsOffAtQuery(int AOutlet, int AOffAt, std::string AOthers);

}  // namespace TestSupport
