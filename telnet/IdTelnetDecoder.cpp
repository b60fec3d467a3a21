#include "IdTelnetDecoder.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using enum TIdTelnetState;
using namespace IdTelnetCodes;

/// Index of the first character at or after APos that is not plain data (IAC,
/// or a character above 255), or ASize. Plain text is nearly all of a stream,
/// so this skips eight characters per vector compare instead of stepping the
/// state machine per octet.
inline std::size_t FindSpecial(const char16_t* AText, std::size_t APos, std::size_t ASize) {
#if defined(__SSE2__)
  // subs_epu16(c, 254) is zero exactly for c <= 254.
  const __m128i Limit = _mm_set1_epi16(254);
  const __m128i Zero = _mm_setzero_si128();
  while (ASize - APos >= 16) {
    const __m128i A = _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + APos)), Limit);
    const __m128i B = _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(AText + APos + 8)), Limit);
    const int Plain = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(A, B), Zero));
    if (Plain != 0xFFFF) {
      const unsigned MaskA = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(A, Zero))) & 0xFFFFu;
      if (MaskA != 0) return APos + static_cast<std::size_t>(__builtin_ctz(MaskA)) / 2;
      const unsigned MaskB = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(B, Zero))) & 0xFFFFu;
      return APos + 8 + static_cast<std::size_t>(__builtin_ctz(MaskB)) / 2;
    }
    APos += 16;
  }
#endif
  while (APos < ASize && AText[APos] < IAC) ++APos;
  return APos;
}

/// The same over octets: only IAC is special there.
inline std::size_t FindSpecial(const char* AText, std::size_t APos, std::size_t ASize) {
  const void* Found = std::memchr(AText + APos, IAC, ASize - APos);
  return Found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(Found) - AText) : ASize;
}

/// One character as the octet it stands for.
inline std::uint8_t Octet(char16_t AChar) {
  return AChar <= 0xFF ? static_cast<std::uint8_t>(AChar) : SubstituteOctet;
}
inline std::uint8_t Octet(char AChar) { return static_cast<std::uint8_t>(AChar); }

/// Whether a character that FindSpecial stopped at is IAC (else it is one above 255).
inline bool IsIac(char16_t AChar) { return AChar == IAC; }
inline bool IsIac(char AChar) { return Octet(AChar) == IAC; }

inline void KeepSubnegotiationOctet(std::vector<std::uint8_t>& AData, std::uint8_t AOctet) {
  if (AData.size() < MaxSubnegotiationData) AData.push_back(AOctet);
}

std::uint8_t VerbOf(TIdTelnetState AState) {
  switch (AState) {
    case tnsIAC_WILL: return WILL;
    case tnsIAC_WONT: return WONT;
    case tnsIAC_DO: return DO;
    default: return DONT;
  }
}

// The decoder over characters (the panel's chunks) or octets (the tools').
template <typename TChar>
bool Decode(std::basic_string_view<TChar> AChunk, TIdTelnetState& AState,
            std::vector<std::uint8_t>& ASubnegotiationData, std::basic_string<TChar>& AData,
            TIdTelnetDecoderSink& ASink) {
  const TChar* const Text = AChunk.data();
  const std::size_t Size = AChunk.size();
  std::size_t I = 0;
  // Works on a local copy of the state; AState is brought up to date before
  // every sink call, so a sink that throws leaves it at the octet's own state.
  TIdTelnetState State = AState;
  if (State == tnsDATA) {
    // Most chunks are plain text: then the chunk is its own data text and
    // nothing is copied at all.
    const std::size_t End = FindSpecial(Text, 0, Size);
    if (End == Size) return Size != 0;
    AData.reserve(AData.size() + Size);
    AData.append(Text, End);
    if (IsIac(Text[End]))
      State = tnsIAC;
    else
      AData.push_back(SubstituteOctet);
    I = End + 1;
  } else {
    AData.reserve(AData.size() + Size);
  }

  while (I < Size) {
    switch (State) {
      case tnsDATA: {
        // Data runs are copied in bulk up to the next IAC.
        const std::size_t End = FindSpecial(Text, I, Size);
        if (End != I) AData.append(Text + I, End - I);
        if (End == Size) {
          I = End;
          continue;
        }
        if (IsIac(Text[End]))
          State = tnsIAC;
        else
          AData.push_back(SubstituteOctet);
        I = End + 1;
        continue;
      }
      case tnsIAC_SBDATA: {
        // Subnegotiation data up to the next IAC, also in bulk.
        const std::size_t End = FindSpecial(Text, I, Size);
        const std::size_t Room = MaxSubnegotiationData - std::min(MaxSubnegotiationData, ASubnegotiationData.size());
        const std::size_t Keep = std::min(Room, End - I);
        for (std::size_t K = 0; K < Keep; ++K) ASubnegotiationData.push_back(Octet(Text[I + K]));
        if (End == Size) {
          I = End;
          continue;
        }
        if (IsIac(Text[End]))
          State = tnsSBDATA_IAC;
        else
          KeepSubnegotiationOctet(ASubnegotiationData, SubstituteOctet);
        I = End + 1;
        continue;
      }
      default:
        break;
    }

    const std::uint8_t C = Octet(Text[I]);
    switch (State) {
      case tnsIAC:
        switch (C) {
          case IAC: AData.push_back(static_cast<TChar>(IAC)); State = tnsDATA; break;  // IAC IAC: one data octet 255
          case DONT: State = tnsIAC_DONT; break;
          case DO: State = tnsIAC_DO; break;
          case WONT: State = tnsIAC_WONT; break;
          case WILL: State = tnsIAC_WILL; break;
          case SB: State = tnsIAC_SB; break;
          default: State = tnsDATA; break;  // commands without action (AYT, NOP, GA, EOR, SE...) and strays
        }
        break;
      case tnsIAC_WILL:
      case tnsIAC_WONT:
      case tnsIAC_DO:
      case tnsIAC_DONT: {
        // The option octet: event first, then the reply; only then back to data.
        const std::uint8_t Verb = VerbOf(State);
        const TIdTelnetNegotiation Answer = TelnetNegotiationAnswer(Verb, C);
        AState = State;
        if (Answer.HasEvent) ASink.NotifyTelnetCommand(Answer.Event);
        const std::uint8_t Reply[3] = {IAC, Answer.ReplyVerb, C};
        ASink.SendReply(Reply);
        State = tnsDATA;
        break;
      }
      case tnsIAC_SB:
        if (C == IAC) {
          State = tnsIAC_SBIAC;
        } else {
          // The option octet starts new data and is not itself stored.
          ASubnegotiationData.clear();
          State = tnsIAC_SBDATA;
        }
        break;
      case tnsIAC_SBIAC:
        State = tnsDATA;  // IAC SB IAC x: x is dropped
        break;
      case tnsSBDATA_IAC:
        switch (C) {
          case SE:
          case SB:  // IAC SB inside data ends it too, and opens the next one
            AState = State;
            ASink.FinishSubnegotiation(ASubnegotiationData);
            State = C == SE ? tnsDATA : tnsIAC_SB;
            break;
          case IAC:
            KeepSubnegotiationOctet(ASubnegotiationData, IAC);
            State = tnsIAC_SBDATA;
            break;
          default:
            State = tnsDATA;  // broken off without an answer
            break;
        }
        break;
      default:
        break;  // tnsDATA and tnsIAC_SBDATA are handled above
    }
    ++I;
  }
  AState = State;
  return false;
}

}  // namespace

bool DecodeTelnetChunk(std::u16string_view AChunk, TIdTelnetState& AState,
                       std::vector<std::uint8_t>& ASubnegotiationData, std::u16string& AData,
                       TIdTelnetDecoderSink& ASink) {
  return Decode(AChunk, AState, ASubnegotiationData, AData, ASink);
}

bool DecodeTelnetChunk(std::string_view AChunk, TIdTelnetState& AState, std::vector<std::uint8_t>& ASubnegotiationData,
                       std::string& AData, TIdTelnetDecoderSink& ASink) {
  return Decode(AChunk, AState, ASubnegotiationData, AData, ASink);
}

std::vector<std::uint8_t> TerminalTypeAnswer(const std::u16string& ATerminal) {
  std::vector<std::uint8_t> Answer(ATerminal.size() + 6);
  Answer[0] = IAC;
  Answer[1] = SB;
  Answer[2] = OptionTerminalType;
  Answer[3] = IS;
  std::transform(ATerminal.begin(), ATerminal.end(), Answer.begin() + 4, [](char16_t C) { return Octet(C); });
  Answer[Answer.size() - 2] = IAC;
  Answer[Answer.size() - 1] = SE;
  return Answer;
}

void AnswerSubnegotiation(std::span<const std::uint8_t> AData, std::u16string& ATerminal,
                          TIdTelnetDecoderSink& ASink) {
  if (AData.size() != 1 || AData[0] != SEND) return;
  if (ATerminal.empty()) ATerminal = u"dumb";
  const std::vector<std::uint8_t> Answer = TerminalTypeAnswer(ATerminal);
  ASink.SendReply(Answer);
}
