#pragma once
// A Telnet client wired to its own hand-over queue (served by the test's
// thread) and a loopback peer playing the switch.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "IdSync.h"
#include "IdTelnet.h"
#include "IdTelnetReadThread.h"
#include "LoopbackPeer.h"
#include "SeamClient.h"
#include "ServeHandOvers.h"

class ReaderFixture : public ::testing::Test {
 protected:
  ReaderFixture() {
    fClient.SetSynchronizer(&fSync);
    fClient.SetHost(u"127.0.0.1");
    fClient.SetPort(fListener.Port());
    fClient.SetOnDataAvailable([this](TIdTelnet*, const std::u16string& ABuffer) {
      std::lock_guard lock(fLock);
      fDelivered.push_back(ABuffer);
    });
  }

  void ConnectAndAccept() {
    fClient.Connect();
    fPeer = fListener.Accept();  // the previous connection closes here
    ASSERT_TRUE(fPeer.Valid());
  }

  /// Runs hand-overs on this thread until APredicate holds; false after the time-out.
  bool ServeUntil(const std::function<bool()>& APredicate, int ATimeoutMs = TestSupport::cPatienceMs) {
    return TestSupport::ServeUntil(fSync, APredicate, ATimeoutMs);
  }

  /// What the peer receives while this thread keeps serving hand-overs (the
  /// negotiation replies are written from inside them).
  std::string ReceiveServing(std::size_t AExpected, int ATimeoutMs = TestSupport::cPatienceMs) {
    std::string received;
    ServeUntil([&] {
      received += fPeer.Receive(AExpected - received.size(), 5);
      return received.size() >= AExpected;
    }, ATimeoutMs);
    return received;
  }

  std::u16string Joined() {
    std::lock_guard lock(fLock);
    std::u16string all;
    for (const auto& text : fDelivered) all += text;
    return all;
  }

  std::size_t Deliveries() {
    std::lock_guard lock(fLock);
    return fDelivered.size();
  }

  bool ReaderEnded() { return fClient.TelnetThread() && fClient.TelnetThread()->Finished(); }

  // Declared before the client: its destructor still uses the synchronizer
  // and may deliver into the list.
  TIdSynchronizer fSync;
  std::mutex fLock;
  std::vector<std::u16string> fDelivered;
  TestSupport::TListener fListener;
  TestSupport::TPeer fPeer;
  TSeamClient fClient;
};
