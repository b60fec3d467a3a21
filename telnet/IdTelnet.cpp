#include "IdTelnet.h"

#include <exception>

#include "IdSync.h"
#include "IdTelnetReadThread.h"

TIdTelnet::TIdTelnet() : fSynchronizer(&MainThreadSynchronizer()) { SetPort(DefaultPort); }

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

void TIdTelnet::Connect() {
  // A reader that ended with its connection (the switch closed it) may still be
  // finishing its last pass: let it end before the handler gets a new socket,
  // so that it can never read from the new connection.
  if (FTelnetThread && !Connected()) {
    FTelnetThread->Terminate();
    FTelnetThread->WaitFor();
  }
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
