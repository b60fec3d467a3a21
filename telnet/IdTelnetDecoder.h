#pragma once
// The Telnet stream decoder on its own: octets in, data text out, replies and
// echo events through a sink at the octet that causes them. No socket, no
// thread, no Qt, so it can be tested, fuzzed and benchmarked alone; TIdTelnet
// wires it to its connection and events.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "IdTelnetTypes.h"

/// Protocol octets (RFC 854 unless another RFC is named).
namespace IdTelnetCodes {
inline constexpr std::uint8_t IAC = 255;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t GA = 249;
inline constexpr std::uint8_t EL = 248;
inline constexpr std::uint8_t EC = 247;
inline constexpr std::uint8_t AYT = 246;
inline constexpr std::uint8_t AO = 245;
inline constexpr std::uint8_t IP = 244;
inline constexpr std::uint8_t BRK = 243;
inline constexpr std::uint8_t DM = 242;
inline constexpr std::uint8_t NOP = 241;
inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t EOR = 239;  // RFC 885

inline constexpr std::uint8_t OptionEcho = 1;           // RFC 857
inline constexpr std::uint8_t OptionTerminalType = 24;  // RFC 1091
inline constexpr std::uint8_t OptionEndOfRecord = 25;   // RFC 885

inline constexpr std::uint8_t IS = 0;    // RFC 1091
inline constexpr std::uint8_t SEND = 1;  // RFC 1091
}  // namespace IdTelnetCodes

/// Where the decoder's effects go. Each call happens at the octet that causes
/// it; when a call throws, decoding stops there and the state is the one that
/// octet was read in.
class TIdTelnetDecoderSink {
 public:
  /// One negotiation reply (three octets) or a terminal-type answer.
  virtual void SendReply(std::span<const std::uint8_t> Reply) = 0;
  /// Echo negotiation; raised before its reply is written.
  virtual void NotifyTelnetCommand(TIdTelnetCommand Status) = 0;
  /// IAC SE (or IAC SB) ended a subnegotiation with these data octets.
  /// AnswerSubnegotiation holds what to do with them.
  virtual void FinishSubnegotiation(std::span<const std::uint8_t> Data) = 0;

 protected:
  ~TIdTelnetDecoderSink() = default;
};

/// The fixed answer policy for one received WILL/WONT/DO/DONT.
struct TIdTelnetNegotiation {
  bool HasEvent;
  TIdTelnetCommand Event;  // valid when HasEvent
  std::uint8_t ReplyVerb;
};

/// Accept ECHO both ways, agree to TERMINAL-TYPE, accept END-OF-RECORD, refuse
/// the rest; answer every request, repeats included.
constexpr TIdTelnetNegotiation TelnetNegotiationAnswer(std::uint8_t AVerb, std::uint8_t AOption) {
  using namespace IdTelnetCodes;
  const bool Echo = AOption == OptionEcho;
  switch (AVerb) {
    case WILL:
      if (Echo) return {true, TIdTelnetCommand::tncNoLocalEcho, DO};
      return {false, {}, AOption == OptionEndOfRecord ? DO : DONT};
    case WONT:
      if (Echo) return {true, TIdTelnetCommand::tncLocalEcho, DONT};
      return {false, {}, DONT};
    case DO:
      if (Echo) return {true, TIdTelnetCommand::tncLocalEcho, WILL};
      return {false, {}, AOption == OptionTerminalType ? WILL : WONT};
    default:  // DONT
      if (Echo) return {true, TIdTelnetCommand::tncEcho, WONT};
      return {false, {}, WONT};
  }
}

/// At most this many subnegotiation octets are kept. Only "exactly one octet
/// SEND" gets an answer, so a longer prefix decides nothing more, and the data
/// now outlives a chunk: without a bound a peer that never ends a
/// subnegotiation would grow it forever.
inline constexpr std::size_t MaxSubnegotiationData = 256;

/// What a character of a chunk above 255 is read as. It cannot come from the
/// connection (one character per octet); taking it as the substitute octet '?'
/// keeps it from ever being read as IAC or a verb.
inline constexpr std::uint8_t SubstituteOctet = '?';

/// Decodes AChunk (one character per octet, ISO 8859-1), starting in AState
/// with the subnegotiation data so far in ASubnegotiationData; appends the data
/// text to AData and leaves the final state in both. Effects go to ASink at the
/// octet that causes them, and the next state is stored only after the sink
/// returns: when it throws, AState is the state that octet was read in, the
/// rest of the chunk is not decoded, and AData holds the text before it.
///
/// Answers true when AChunk is not empty and is data from its first to its
/// last character: its data text is then AChunk itself, unchanged, and AData
/// is not touched (plain text is never copied).
[[nodiscard]] bool DecodeTelnetChunk(std::u16string_view AChunk, TIdTelnetState& AState,
                       std::vector<std::uint8_t>& ASubnegotiationData, std::u16string& AData,
                       TIdTelnetDecoderSink& ASink);

/// The same over octets as the socket gave them (the command-line tools read
/// the switch's text as octets from end to end): the data text is octets too.
[[nodiscard]] bool DecodeTelnetChunk(std::string_view AChunk, TIdTelnetState& AState,
                                     std::vector<std::uint8_t>& ASubnegotiationData, std::string& AData,
                                     TIdTelnetDecoderSink& ASink);

/// The terminal-type answer (RFC 1091): only data that is exactly the one octet
/// SEND is answered, whatever option opened the subnegotiation. An empty
/// ATerminal becomes "dumb" first. Sends IAC SB TERMINAL-TYPE IS, one octet per
/// character of ATerminal (unchanged, not doubled; '?' for a character above
/// 255), IAC SE, in one SendReply.
void AnswerSubnegotiation(std::span<const std::uint8_t> AData, std::u16string& ATerminal,
                          TIdTelnetDecoderSink& ASink);

/// The octets AnswerSubnegotiation sends for ATerminal.
std::vector<std::uint8_t> TerminalTypeAnswer(const std::u16string& ATerminal);
