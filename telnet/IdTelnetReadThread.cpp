#include "IdTelnetReadThread.h"

#include "IdException.h"
#include "IdTelnet.h"

TIdTelnetReadThread::TIdTelnetReadThread(TIdTelnet* AClient)
    : TIdThread(false, true, {}), FClient(AClient) {
  SetSynchronizer(AClient->Synchronizer());
  Start();
}

TIdTelnetReadThread::~TIdTelnetReadThread() {
  // Stop before this object's Run goes away.
  Terminate();
  WaitFor();
}

void TIdTelnetReadThread::PollConnection() {
  TIdIOHandlerSocket* io = FClient->IOHandler();
  if (!io) throw EIdConnClosedGracefully();
  io->CheckForDataOnSource(PollWaitMs);
  if (!io->InputBufferIsEmpty()) {
    if (FClient->ThreadedEvent()) {
      ProcessInputBuffer();
    } else {
      Synchronize([this] { ProcessInputBuffer(); });
    }
  }
  // Ends the reader once the connection is closed and everything was handed over.
  io->CheckForDisconnect(true, false);
}

void TIdTelnetReadThread::ProcessInputBuffer() {
  const std::u16string chunk = FClient->IOHandler()->InputBufferAsString();
  if (!chunk.empty()) FClient->DecodeChunk(chunk);
}
