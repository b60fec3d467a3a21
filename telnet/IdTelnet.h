#pragma once
// TIdTelnet: a TCP client that speaks Telnet. Received octets are decoded
// (commands stripped, negotiations answered by a fixed policy) and the data
// text is delivered through OnDataAvailable; command lines are written
// straight through Socket().

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "IdTCPClient.h"
#include "IdTelnetErrors.h"
#include "IdTelnetTypes.h"

class TIdTelnetReadThread;
class TIdSynchronizer;

class TIdTelnet : public TIdTCPClientCustom {
 public:
  TIdTelnet();
  /// Disconnects first.
  ~TIdTelnet() override;

  /// Opens the TCP connection, starts a new Telnet stream (decoder reset) and
  /// starts the reader. "Cannot create listening thread." when the reader
  /// cannot be started; the connection is then closed again.
  void Connect() override;
  /// Stop request to the reader, close, then wait for the reader (serving its
  /// hand-overs meanwhile) and release it; the wait runs even when the close fails.
  void Disconnect(bool ANotifyPeer) override;
  using TIdTCPClientCustom::Disconnect;

  /// Raises OnDataAvailable, or fails with "OnDataAvailable event is nil.".
  void NotifyDataAvailable(const std::u16string& Buffer);

  const std::u16string& Terminal() const { return fTerminal; }
  void SetTerminal(const std::u16string& AValue) { fTerminal = AValue; }
  bool ThreadedEvent() const { return fThreadedEvent; }
  void SetThreadedEvent(bool AValue) { fThreadedEvent = AValue; }
  TIdTelnetDataAvailEvent OnDataAvailable() const { return FOnDataAvailable; }
  void SetOnDataAvailable(TIdTelnetDataAvailEvent AValue) { FOnDataAvailable = std::move(AValue); }
  TIdTelnetCommandEvent OnTelnetCommand() const { return FOnTelnetCommand; }
  void SetOnTelnetCommand(TIdTelnetCommandEvent AValue) { FOnTelnetCommand = std::move(AValue); }

  /// The reader of the current connection, or nullptr.
  TIdTelnetReadThread* TelnetThread() const { return FTelnetThread.get(); }

  /// Where the reader hands its chunks over (the process's one by default).
  void SetSynchronizer(TIdSynchronizer* ASynchronizer) { fSynchronizer = ASynchronizer; }
  TIdSynchronizer* Synchronizer() const { return fSynchronizer; }

  /// The decoder's state, for inspection.
  TIdTelnetState State() const { return fState; }

 protected:
  friend class TIdTelnetReadThread;

  // --- decoding (IdTelnetDecode.cpp) ---
  /// Decodes one received chunk (one character per octet): answers
  /// negotiations as they complete, then delivers the data text once.
  void DecodeChunk(const std::u16string& Chunk);
  /// Writes a reply when the connection is open; drops it otherwise.
  void SendReply(std::span<const std::uint8_t> Reply);
  /// Answers a terminal-type request.
  void FinishSubnegotiation(std::span<const std::uint8_t> Data);
  /// Raises OnTelnetCommand when a handler is assigned.
  void NotifyTelnetCommand(TIdTelnetCommand Status);
  /// A new connection is a new Telnet stream.
  void ResetDecoder();
  /// Hands the decoder's effects to SendReply, NotifyTelnetCommand and FinishSubnegotiation.
  class TDecodeSink;

  /// Ends the previous connection's reader, without its pending hand-over,
  /// before the handler opens a new socket (or is released by a failed connect).
  void BeforeOpen() override;

  /// Creates and starts the reader; a seam that tests may replace.
  virtual std::unique_ptr<TIdTelnetReadThread> CreateReadThread();

  TIdTelnetState fState = TIdTelnetState::tnsDATA;
  /// Subnegotiation data so far; kept beside fState so that a request split
  /// across chunks is answered like one that arrives whole.
  std::vector<std::uint8_t> fSubnegotiationData;
  // --- end of decoding ---

  std::u16string fTerminal = u"dumb";
  /// Read by the reader on every pass.
  std::atomic<bool> fThreadedEvent = false;
  TIdTelnetDataAvailEvent FOnDataAvailable;
  TIdTelnetCommandEvent FOnTelnetCommand;
  std::unique_ptr<TIdTelnetReadThread> FTelnetThread;

 private:
  void StopReadThread();
  TIdSynchronizer* fSynchronizer;
};
