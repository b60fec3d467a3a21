/*
 * Gathers what the peer sends in one buffer that these methods only append to, so ReadUntil also
 * finds text that arrived before it was called.
 */
#include "SimTestClient.h"

#include "Patience.h"

namespace SwitchSimTest {

bool TTestClient::Connect(const std::string& AAddress, std::uint16_t APort) {
  fPeer = TestSupport::Connect(AAddress.c_str(), APort);
  return fPeer.Valid();
}

bool TTestClient::ReadUntil(std::string_view AText) {
  return TestSupport::WaitUntil([&] {
    fReceived += fPeer.Receive(1, 50);
    return fReceived.find(AText) != std::string::npos;
  });
}

bool TTestClient::ReadUntilClosed() {
  bool ended = false;
  fReceived += fPeer.ReceiveToEnd(ended);
  return ended;
}

}  // namespace SwitchSimTest
