#include "IdTelnetReadThread.h"

#include "IdException.h"
#include "IdTelnet.h"
#include "IdWakeUp.h"

TIdTelnetReadThread::TIdTelnetReadThread(TIdTelnet* AClient)
    : TIdThread(false, true, {}),
      FClient(AClient),
      fWait(AClient->ReadWait()),
      fStop(fWait == TIdReadWait::rwUntilReadable ? std::make_unique<TIdWakeUp>() : nullptr) {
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
  if (fStop) {
    io->WaitForDataOnSource(*fStop);
  } else {
    io->CheckForDataOnSource(PollWaitMs);
  }
  fPasses.fetch_add(1, std::memory_order_relaxed);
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

void TIdTelnetReadThread::TerminateRequested() {
  // The flag is set already: a wait that begins after this returns at once too.
  if (fStop) fStop->Signal();
}

void TIdTelnetReadThread::ProcessInputBuffer() {
  const std::u16string chunk = FClient->IOHandler()->InputBufferAsString();
  if (!chunk.empty()) FClient->DecodeChunk(chunk);
}
