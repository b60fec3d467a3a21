// TIdTelnet's decoding: the pure decoder of IdTelnetDecoder wired to this
// client's connection and events.

#include "IdTelnet.h"
#include "IdTelnetDecoder.h"

class TIdTelnet::TDecodeSink final : public TIdTelnetDecoderSink {
 public:
  explicit TDecodeSink(TIdTelnet& AClient) : fClient(AClient) {}
  void SendReply(std::span<const std::uint8_t> Reply) override { fClient.SendReply(Reply); }
  void NotifyTelnetCommand(TIdTelnetCommand Status) override { fClient.NotifyTelnetCommand(Status); }
  void FinishSubnegotiation(std::span<const std::uint8_t> Data) override { fClient.FinishSubnegotiation(Data); }

 private:
  TIdTelnet& fClient;
};

void TIdTelnet::DecodeChunk(const std::u16string& Chunk) {
  std::u16string Data;
  TDecodeSink Sink(*this);
  // A failure in here leaves fState at the failing octet and delivers nothing.
  const bool WholeChunk = DecodeTelnetChunk(Chunk, fState, fSubnegotiationData, Data, Sink);
  // One delivery per chunk, after every reply; none for commands only.
  if (WholeChunk)
    NotifyDataAvailable(Chunk);
  else if (!Data.empty())
    NotifyDataAvailable(Data);
}

void TIdTelnet::SendReply(std::span<const std::uint8_t> Reply) {
  // A reply due while the connection is closed has no one to go to.
  if (!Connected()) return;
  IOHandler()->Write(Reply);
}

void TIdTelnet::FinishSubnegotiation(std::span<const std::uint8_t> Data) {
  TDecodeSink Sink(*this);
  AnswerSubnegotiation(Data, fTerminal, Sink);
}

void TIdTelnet::NotifyTelnetCommand(TIdTelnetCommand Status) {
  if (FOnTelnetCommand) FOnTelnetCommand(this, Status);
}

void TIdTelnet::ResetDecoder() {
  fState = TIdTelnetState::tnsDATA;
  fSubnegotiationData.clear();
}
