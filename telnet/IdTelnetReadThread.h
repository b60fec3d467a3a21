#pragma once
// The background reader of one Telnet connection: waits for octets, hands
// every buffered octet as one chunk to the client's decoder, and ends when
// the connection has closed.

#include "IdThread.h"

class TIdTelnet;

class TIdTelnetReadThread : public TIdThread {
 public:
  /// Starts at once.
  explicit TIdTelnetReadThread(TIdTelnet* AClient);
  ~TIdTelnetReadThread() override;

  TIdTelnet* Client() const { return FClient; }

  /// Poll wait of one pass, in milliseconds.
  static constexpr int PollWaitMs = 50;

  /// Takes the whole input buffer as one chunk and decodes it.
  void ProcessInputBuffer();

 protected:
  void Run() override { PollConnection(); }
  /// One pass: wait for data, hand it over, check for the end of the connection.
  void PollConnection();

 private:
  TIdTelnet* FClient;
};
