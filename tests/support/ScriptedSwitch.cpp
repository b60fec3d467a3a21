/*
 * A thread takes one client, cuts what arrives into lines, stores each under the lock and then
 * passes it to the script, which may answer on the same connection. Lines() blocks until that
 * thread has finished, so a test gets the complete record and not a part of it.
 */
#include "ScriptedSwitch.h"

#include <poll.h>

#include <chrono>
#include <memory>

namespace TestSupport {

TScriptedSwitch::TScriptedSwitch(TScript AScript) : fScript(std::move(AScript)) {}

// Blocks until Serve returns, which can take until the client closes or the patience runs out.
TScriptedSwitch::~TScriptedSwitch() { fThread.join(); }

std::vector<std::string> TScriptedSwitch::Lines() {
  WaitUntil([this] { return fEnded.load(); });
  std::lock_guard guard(fLock);
  return fLines;
}

void TScriptedSwitch::Serve() {
  TPeer peer = fListener.TryAccept(cPatienceMs);
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + cPatience;
  for (bool open = peer.Valid(); open && std::chrono::steady_clock::now() < deadline;) {
    pollfd ready{peer.Fd(), POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the deadline again while the client is
    // silent.
    if (::poll(&ready, 1, 100) <= 0) continue;
    open = peer.ReceiveAvailable(text);
    // One receive may bring several lines or part of one; an unfinished line stays in text until
    // the rest arrives.
    for (std::size_t end; (end = text.find('\n')) != std::string::npos;) {
      std::string line = text.substr(0, end);
      text.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      int index = 0;
      {
        std::lock_guard guard(fLock);
        index = static_cast<int>(fLines.size());
        fLines.push_back(line);
      }
      if (fScript) fScript(peer, line, index);
    }
  }
  fEnded = true;
}

TScriptedSwitch::TScript TurnsOffAtQuery(int AOutlet, int AOffAt, std::string AOthers) {
  auto queries = std::make_shared<int>(0);
  return [=](TPeer& APeer, const std::string& ALine, int) {
    if (ALine != "status") return;
    // With AOffAt 3, queries 1 and 2 answer ON, the third and later ones OFF; with 0 the count is
    // not even touched. The counter is shared, so copies of the script go on with the same count.
    const bool off = AOffAt != 0 && ++*queries >= AOffAt;
    SendAll(APeer.Fd(), AOthers + "Port " + std::to_string(AOutlet) + ": " + (off ? "OFF" : "ON") + "\r\n");
  };
}

}  // namespace TestSupport
