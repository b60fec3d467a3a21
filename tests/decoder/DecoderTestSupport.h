#pragma once
// Shared by the decoder tests: octet sequences written as mixes of numbers and
// text, and a sink that records what the decoder does.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "IdTelnetDecoder.h"
#include "TelnetOctets.h"

using TOctets = std::vector<std::uint8_t>;

/// The terminal-type answer the client sends.
inline const TOctets DumbAnswer(TestSupport::cDumbAnswer.begin(), TestSupport::cDumbAnswer.end());

/// One piece of a sequence: a single octet or the octets of an ASCII text.
struct TPiece {
  TOctets Octets;
  TPiece(int AOctet) : Octets{static_cast<std::uint8_t>(AOctet)} {}
  TPiece(const char* AText) : Octets(AText, AText + std::char_traits<char>::length(AText)) {}
};

inline TOctets Seq(std::initializer_list<TPiece> APieces) {
  TOctets Out;
  for (const TPiece& P : APieces) Out.insert(Out.end(), P.Octets.begin(), P.Octets.end());
  return Out;
}

/// Octets as a received chunk: octet n is character n.
inline std::u16string Widen(const TOctets& AOctets) { return std::u16string(AOctets.begin(), AOctets.end()); }

struct TReply {
  TOctets Octets;
  bool operator==(const TReply&) const = default;
};
struct TCommand {
  TIdTelnetCommand Status;
  bool operator==(const TCommand&) const = default;
};
struct TFinish {
  TOctets Data;
  bool operator==(const TFinish&) const = default;
};
using TEvent = std::variant<TReply, TCommand, TFinish>;

inline std::ostream& operator<<(std::ostream& AOut, const TOctets& AOctets) {
  for (std::size_t I = 0; I < AOctets.size(); ++I) AOut << (I ? " " : "") << int(AOctets[I]);
  return AOut;
}
inline std::ostream& operator<<(std::ostream& AOut, const TEvent& AEvent) {
  if (auto* R = std::get_if<TReply>(&AEvent)) return AOut << "Reply(" << R->Octets << ")";
  if (auto* C = std::get_if<TCommand>(&AEvent)) return AOut << "Command(" << int(C->Status) << ")";
  return AOut << "Finish(" << std::get<TFinish>(AEvent).Data << ")";
}

/// Thrown by the recorder where a test injects a failure.
struct EInjected : std::runtime_error {
  EInjected() : std::runtime_error("injected") {}
};

/// Records every effect in order; can be told to throw at the k-th reply or
/// the k-th echo event (counting from 0).
class TRecorder : public TIdTelnetDecoderSink {
 public:
  std::vector<TEvent> Events;
  std::u16string Terminal = u"dumb";
  int ThrowAtReply = -1;
  int ThrowAtCommand = -1;
  int Replies = 0;
  int Commands = 0;

  void SendReply(std::span<const std::uint8_t> Reply) override {
    if (Replies++ == ThrowAtReply) throw EInjected();
    Events.push_back(TReply{TOctets(Reply.begin(), Reply.end())});
  }
  void NotifyTelnetCommand(TIdTelnetCommand Status) override {
    if (Commands++ == ThrowAtCommand) throw EInjected();
    Events.push_back(TCommand{Status});
  }
  void FinishSubnegotiation(std::span<const std::uint8_t> Data) override {
    Events.push_back(TFinish{TOctets(Data.begin(), Data.end())});
    AnswerSubnegotiation(Data, Terminal, *this);
  }
};

/// A decoder with its state, driven the way TIdTelnet drives it: one data text
/// per chunk, delivered only when the chunk decoded to the end and is not empty.
struct TDecoderRun {
  TIdTelnetState State = TIdTelnetState::tnsDATA;
  TOctets Subnegotiation;
  TRecorder Sink;
  std::vector<std::u16string> Deliveries;

  // The octet form of the decoder, which the tools drive, runs beside it on
  // every chunk an octet stream can carry, from the same state, and must do
  // exactly the same.
  void Chunk(const std::u16string& AChunk) {
    const bool Octets = std::all_of(AChunk.begin(), AChunk.end(), [](char16_t C) { return C <= 0xFF; });
    TIdTelnetState OctetState = State;
    TOctets OctetSubnegotiation = Subnegotiation;
    TRecorder OctetSink = Sink;
    OctetSink.Events.clear();
    std::string OctetData;
    bool OctetsThrew = false;
    if (Octets) {
      const std::string Chunk(AChunk.begin(), AChunk.end());
      try {
        if (DecodeTelnetChunk(std::string_view(Chunk), OctetState, OctetSubnegotiation, OctetData, OctetSink)) {
          OctetData = Chunk;
        }
      } catch (const EInjected&) {
        OctetsThrew = true;
        OctetData.clear();  // a chunk that fails delivers nothing
      }
    }
    const std::size_t EventsBefore = Sink.Events.size();
    std::u16string Data;
    bool Threw = false;
    try {
      if (DecodeTelnetChunk(AChunk, State, Subnegotiation, Data, Sink)) {
        EXPECT_TRUE(Data.empty());
        Data = AChunk;
      }
    } catch (const EInjected&) {
      Threw = true;
      Data.clear();
    }
    if (!Data.empty()) Deliveries.push_back(Data);
    if (Octets) {
      EXPECT_EQ(OctetsThrew, Threw) << "octet decoder";
      EXPECT_EQ(OctetState, State) << "octet decoder";
      EXPECT_EQ(OctetSubnegotiation, Subnegotiation) << "octet decoder";
      EXPECT_EQ(OctetSink.Events, std::vector<TEvent>(Sink.Events.begin() + EventsBefore, Sink.Events.end()))
          << "octet decoder";
      std::u16string OctetText;
      for (const char C : OctetData) OctetText.push_back(static_cast<unsigned char>(C));
      EXPECT_EQ(OctetText, Data) << "octet decoder";
    }
    if (Threw) throw EInjected();
  }
  void Chunk(const TOctets& AChunk) { Chunk(Widen(AChunk)); }

  std::u16string Joined() const {
    std::u16string Out;
    for (const auto& D : Deliveries) Out += D;
    return Out;
  }
};
