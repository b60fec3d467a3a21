#include "FaultPeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "LoopbackPeer.h"
#include "Patience.h"

TFaultPeer::TFaultPeer(const char* AAddress, std::uint16_t APort, int ARecvBuffer)
    : fListener(AAddress, APort, 16, ARecvBuffer) {}

bool TFaultPeer::Accept(int ATimeoutMs) {
  fPeer.Close();  // before the wait: the client may wait for this end first
  fPeer = fListener.TryAccept(ATimeoutMs);
  fReceived.clear();
  fSawEnd = false;
  return fPeer.Valid();
}

bool TFaultPeer::Send(const std::string& AOctets) { return TestSupport::SendAll(fPeer.Fd(), AOctets); }

std::size_t TFaultPeer::SendSome(const char* AData, std::size_t ALength) { return fPeer.SendSome({AData, ALength}); }

bool TFaultPeer::Poll() {
  if (!fPeer.Valid() || fSawEnd) return false;
  // Acknowledge at once, as a switch on a real network would well before the
  // client's next small write: a delayed acknowledgement holds that write back
  // (Nagle) for up to 40 ms, which is all the time a loopback cycle takes.
  const int One = 1;
  ::setsockopt(fPeer.Fd(), IPPROTO_TCP, TCP_QUICKACK, &One, sizeof One);
  if (fPeer.ReceiveAvailable(fReceived)) return true;
  fSawEnd = true;  // end of stream, or the connection failed
  return false;
}

bool TFaultPeer::WaitForOctets(std::size_t ACount, int ATimeoutMs) {
  TestSupport::WaitUntil([&] { return !Poll() || fReceived.size() >= ACount; }, ATimeoutMs);
  return fReceived.size() >= ACount;
}

bool TFaultPeer::WaitForEnd(int ATimeoutMs) {
  TestSupport::WaitUntil([&] { return !Poll(); }, ATimeoutMs);
  return fSawEnd;
}

void TFaultPeer::Close() {
  if (!fPeer.Valid()) return;
  fPeer.ShutdownWrite();
  fPeer.Close();
}

void TFaultPeer::ShutdownSend() {
  if (fPeer.Valid()) fPeer.ShutdownWrite();
}

void TFaultPeer::Reset() { fPeer.Reset(); }
