#include "IdTelnet.h"

#include <exception>

#include "IdSync.h"
#include "IdTelnetReadThread.h"

// Port 23, Telnet's own, until the owner sets the switch's.
TIdTelnet::TIdTelnet() : fSynchronizer(&MainThreadSynchronizer()) { SetPort(23); }

TIdTelnet::~TIdTelnet() {
  try {
    Disconnect(true);
  } catch (...) {
    // A destructor has no one to report to; the socket is released below regardless.
  }
}

std::unique_ptr<TIdTelnetReadThread> TIdTelnet::CreateReadThread() {
  return std::make_unique<TIdTelnetReadThread>(this);
}

void TIdTelnet::BeforeOpen() {
  // The reader of the previous connection (ended by the switch, or still
  // finishing its last pass) must be gone before the handler opens again or
  // is released: it would otherwise read the new connection, or its queued
  // hand-over would decode into the new stream or reach a released handler.
  // Its last octets are dropped with the rest of the input buffer by Open;
  // nothing is handed over from inside Connect. The ended reader stays
  // referenced until a new one replaces it, so a failed connect leaves
  // TelnetThread as it was.
  if (FTelnetThread) FTelnetThread->Abandon();
}

void TIdTelnet::Connect() {
  TIdTCPClientCustom::Connect();
  ResetDecoder();
  std::unique_ptr<TIdTelnetReadThread> reader;
  try {
    reader = CreateReadThread();
  } catch (...) {
    Disconnect(true);
    throw EIdTelnetClientConnectError();
  }
  FTelnetThread = std::move(reader);
}

void TIdTelnet::Disconnect(bool ANotifyPeer) {
  if (FTelnetThread) FTelnetThread->Terminate();
  std::exception_ptr closeError;
  try {
    TIdTCPClientCustom::Disconnect(ANotifyPeer);
  } catch (...) {
    closeError = std::current_exception();
  }
  StopReadThread();
  if (closeError) std::rethrow_exception(closeError);
}

void TIdTelnet::StopReadThread() {
  if (!FTelnetThread) return;
  // Serves the reader's hand-overs while waiting, so one it requested before
  // the stop is still delivered.
  FTelnetThread->WaitFor();
  FTelnetThread.reset();
}

void TIdTelnet::NotifyDataAvailable(const std::u16string& Buffer) {
  if (!FOnDataAvailable) throw EIdTelnetServerOnDataAvailableIsNil();
  FOnDataAvailable(this, Buffer);
}
