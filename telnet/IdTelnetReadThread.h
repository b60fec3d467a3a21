#pragma once
// The background reader of one Telnet connection: waits for octets, hands
// every buffered octet as one chunk to the client's decoder, and ends when
// the connection has closed.

#include <atomic>
#include <memory>

#include "IdTelnetTypes.h"
#include "IdThread.h"

class TIdTelnet;
class TIdWakeUp;

class TIdTelnetReadThread : public TIdThread {
 public:
  /// Starts at once, waiting as the client's ReadWait says.
  explicit TIdTelnetReadThread(TIdTelnet* AClient);
  ~TIdTelnetReadThread() override;

  TIdTelnet* Client() const { return FClient; }

  /// Poll wait of one pass, in milliseconds.
  static constexpr int PollWaitMs = 50;

  /// Takes the whole input buffer as one chunk and decodes it.
  void ProcessInputBuffer();

  TIdReadWait Wait() const { return fWait; }
  /// Waits ended so far: how often the reader woke, whatever woke it.
  unsigned long Passes() const { return fPasses.load(std::memory_order_relaxed); }

 protected:
  void Run() override { PollConnection(); }
  /// One pass: wait for data, hand it over, check for the end of the connection.
  void PollConnection();
  /// Ends a wait without a time limit at once.
  void TerminateRequested() override;

 private:
  TIdTelnet* FClient;
  const TIdReadWait fWait;
  /// Polled beside the socket by rwUntilReadable; none for rwPoll.
  const std::unique_ptr<TIdWakeUp> fStop;
  std::atomic<unsigned long> fPasses{0};
};
