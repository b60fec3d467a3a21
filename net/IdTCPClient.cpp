#include "IdTCPClient.h"

#include <exception>

#include "IdException.h"

TIdTCPClientCustom::~TIdTCPClientCustom() = default;  // the handler closes itself as it goes

void TIdTCPClientCustom::SetHost(const std::u16string& AValue) {
  fHost = AValue;
  if (fIOHandler) fIOHandler->SetDestination(fHost, fPort);
}

void TIdTCPClientCustom::SetPort(std::uint16_t AValue) {
  fPort = AValue;
  if (fIOHandler) fIOHandler->SetDestination(fHost, fPort);
}

void TIdTCPClientCustom::Connect() {
  // Octets left in the buffer of a closed socket keep Connected true; they
  // must not lock the client out of a new connection (Open discards them).
  if (Connected() && fIOHandler->Opened()) throw EIdAlreadyConnected();
  if (fHost.empty()) throw EIdHostRequired();
  if (fPort == 0) throw EIdPortRequired();
  BeforeOpen();
  if (!fIOHandler) fIOHandler = std::make_unique<TIdIOHandlerSocket>();
  fIOHandler->SetDestination(fHost, fPort);
  try {
    fIOHandler->Open();
  } catch (...) {
    // The next Connect starts with a new handler.
    fIOHandler->Close();
    fIOHandler.reset();
    throw;
  }
}

bool TIdTCPClientCustom::Connected() { return fIOHandler && fIOHandler->Connected(); }

void TIdTCPClientCustom::Disconnect(bool ANotifyPeer) {
  // A receive error raised by the Connected test must not keep the socket
  // open: close first, then let the error go on.
  std::exception_ptr Failure;
  if (ANotifyPeer) {
    try {
      if (Connected()) DisconnectNotifyPeer();
    } catch (...) {
      Failure = std::current_exception();
    }
  }
  if (fIOHandler && fIOHandler->Opened()) fIOHandler->Close();
  if (Failure) std::rethrow_exception(Failure);
}

TIdIOHandlerSocket& TIdTCPClientCustom::Socket() const {
  if (!fIOHandler) throw EIdNotConnected();
  return *fIOHandler;
}
