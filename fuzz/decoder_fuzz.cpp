// libFuzzer target for the Telnet decoder. Input: two octets that choose
// where to cut, then the stream. Checks, besides the sanitizers:
// - decoding the whole stream does exactly what a plain octet-by-octet
//   reference of the transition and reply tables does (replies, events,
//   finished subnegotiations, data text, final state), so no octet of a
//   command ever reaches the text;
// - cutting the stream into chunks anywhere changes none of it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "IdTelnetDecoder.h"

namespace {

using namespace IdTelnetCodes;
using enum TIdTelnetState;
using TOctets = std::vector<std::uint8_t>;

/// Every effect as one line of octets: kind, then payload.
struct TLog {
  std::vector<TOctets> Effects;
  std::u16string Text;
  TIdTelnetState State = tnsDATA;
  bool operator==(const TLog&) const = default;
};

class TRecordingSink : public TIdTelnetDecoderSink {
 public:
  explicit TRecordingSink(TLog& ALog) : fLog(ALog) {}
  void SendReply(std::span<const std::uint8_t> Reply) override {
    TOctets E{'R'};
    E.insert(E.end(), Reply.begin(), Reply.end());
    fLog.Effects.push_back(E);
  }
  void NotifyTelnetCommand(TIdTelnetCommand Status) override {
    fLog.Effects.push_back({'C', static_cast<std::uint8_t>(Status)});
  }
  void FinishSubnegotiation(std::span<const std::uint8_t> Data) override {
    TOctets E{'F'};
    E.insert(E.end(), Data.begin(), Data.end());
    fLog.Effects.push_back(E);
    AnswerSubnegotiation(Data, fTerminal, *this);
  }

 private:
  TLog& fLog;
  std::u16string fTerminal = u"dumb";
};

/// The tables, one octet at a time, written as plainly as possible.
TLog Reference(const std::uint8_t* AData, std::size_t ASize) {
  TLog Log;
  TRecordingSink Sink(Log);
  TIdTelnetState S = tnsDATA;
  TOctets Sub;
  for (std::size_t I = 0; I < ASize; ++I) {
    const std::uint8_t C = AData[I];
    switch (S) {
      case tnsDATA:
        if (C == IAC) S = tnsIAC;
        else Log.Text.push_back(C);
        break;
      case tnsIAC:
        if (C == IAC) { Log.Text.push_back(255); S = tnsDATA; }
        else if (C == DONT) S = tnsIAC_DONT;
        else if (C == DO) S = tnsIAC_DO;
        else if (C == WONT) S = tnsIAC_WONT;
        else if (C == WILL) S = tnsIAC_WILL;
        else if (C == SB) S = tnsIAC_SB;
        else S = tnsDATA;
        break;
      case tnsIAC_WILL:
      case tnsIAC_WONT:
      case tnsIAC_DO:
      case tnsIAC_DONT: {
        const std::uint8_t Verb = S == tnsIAC_WILL ? WILL : S == tnsIAC_WONT ? WONT : S == tnsIAC_DO ? DO : DONT;
        std::uint8_t ReplyVerb = 0;
        int Event = -1;
        if (Verb == WILL) { ReplyVerb = (C == 1 || C == 25) ? DO : DONT; if (C == 1) Event = 0; }
        if (Verb == WONT) { ReplyVerb = DONT; if (C == 1) Event = 1; }
        if (Verb == DO) { ReplyVerb = (C == 1 || C == 24) ? WILL : WONT; if (C == 1) Event = 1; }
        if (Verb == DONT) { ReplyVerb = WONT; if (C == 1) Event = 2; }
        if (Event >= 0) Sink.NotifyTelnetCommand(static_cast<TIdTelnetCommand>(Event));
        const std::uint8_t Reply[3] = {IAC, ReplyVerb, C};
        Sink.SendReply(Reply);
        S = tnsDATA;
        break;
      }
      case tnsIAC_SB:
        if (C == IAC) S = tnsIAC_SBIAC;
        else { Sub.clear(); S = tnsIAC_SBDATA; }
        break;
      case tnsIAC_SBIAC:
        S = tnsDATA;
        break;
      case tnsIAC_SBDATA:
        if (C == IAC) S = tnsSBDATA_IAC;
        else Sub.push_back(C);
        break;
      case tnsSBDATA_IAC:
        if (C == SE || C == SB) {
          // The decoder keeps only a bounded prefix; nothing beyond it decides anything.
          const std::size_t Kept = Sub.size() < MaxSubnegotiationData ? Sub.size() : MaxSubnegotiationData;
          Sink.FinishSubnegotiation(std::span<const std::uint8_t>(Sub.data(), Kept));
          S = C == SE ? tnsDATA : tnsIAC_SB;
        } else if (C == IAC) {
          Sub.push_back(IAC);
          S = tnsIAC_SBDATA;
        } else {
          S = tnsDATA;
        }
        break;
    }
  }
  Log.State = S;
  return Log;
}

/// The decoder fed in chunks that end at the given cut points, as characters
/// (the panel's chunks, TChar char16_t) or as octets (the tools', char).
template <typename TChar>
TLog Decode(const std::uint8_t* AData, std::size_t ASize, const std::vector<std::size_t>& ACuts) {
  TLog Log;
  TRecordingSink Sink(Log);
  TOctets Sub;
  std::size_t From = 0;
  for (std::size_t I = 0; I <= ACuts.size(); ++I) {
    const std::size_t To = I < ACuts.size() ? ACuts[I] : ASize;
    const std::basic_string<TChar> Chunk(AData + From, AData + To);
    std::basic_string<TChar> Text;
    if (DecodeTelnetChunk(std::basic_string_view<TChar>(Chunk), Log.State, Sub, Text, Sink)) {
      if (!Text.empty() || Chunk.empty()) std::abort();
      Text = Chunk;
    }
    for (const TChar C : Text) Log.Text.push_back(static_cast<char16_t>(static_cast<std::make_unsigned_t<TChar>>(C)));
    From = To;
  }
  return Log;
}

bool BothDecode(const std::uint8_t* AData, std::size_t ASize, const std::vector<std::size_t>& ACuts, const TLog& AExpected) {
  return Decode<char16_t>(AData, ASize, ACuts) == AExpected && Decode<char>(AData, ASize, ACuts) == AExpected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 2) return 0;
  const unsigned Seed = AData[0] | (AData[1] << 8);
  AData += 2;
  ASize -= 2;

  const TLog Expected = Reference(AData, ASize);
  if (!BothDecode(AData, ASize, {}, Expected)) std::abort();

  if (ASize > 1) {
    // One cut chosen by the input, then cuts every few octets.
    const std::size_t At = Seed % ASize;
    if (!BothDecode(AData, ASize, {At}, Expected)) std::abort();
    std::vector<std::size_t> Cuts;
    const std::size_t Step = 1 + (Seed >> 8) % 7;
    for (std::size_t C = Step; C < ASize; C += Step) Cuts.push_back(C);
    if (!BothDecode(AData, ASize, Cuts, Expected)) std::abort();
  }
  return 0;
}
