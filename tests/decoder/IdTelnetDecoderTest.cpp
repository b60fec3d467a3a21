// The pure decoder: transition table, reply table, terminal-type answer,
// chunk borders and failure paths, over a recording sink.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DecoderTestSupport.h"
#include "IdTelnetDecoder.h"

namespace {

using namespace IdTelnetCodes;
using enum TIdTelnetState;
using enum TIdTelnetCommand;


// These helpers build the alternatives of TEvent from Seq pieces, so an expected stream reads like
// the wire. Reply({IAC, DO, 1}) is one reply of three octets, and Finish({1}) is a closed
// subnegotiation whose data is the single octet 1.
TEvent Reply(std::initializer_list<TPiece> AOctets) { return TReply{Seq(AOctets)}; }
TEvent Command(TIdTelnetCommand AStatus) { return TCommand{AStatus}; }
TEvent Finish(std::initializer_list<TPiece> AData) { return TFinish{Seq(AData)}; }

// One row of the decoder table. The DecoderTable tests replay each row in several chunkings, so
// Events, Text and Final must hold for the joined stream and may not depend on where Chunks are
// cut.
struct TCase {
  std::string Name;
  std::vector<TOctets> Chunks;  // as they arrive
  std::vector<TEvent> Events;   // in stream order
  TOctets Text;                 // joined delivered text, one character per octet
  // Rows that end in plain data leave this out. A row that stops inside a command must name its
  // state, which also tells SurroundedByLongText not to append text after it.
  TIdTelnetState Final = tnsDATA;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name instead
// of dumping the bytes of the struct.
void PrintTo(const TCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Events are listed in the order the sink sees them: a Command comes before the Reply made by the
// same octet, and a Finish before the terminal answer. Finish holds the data without the option
// octet, so IAC SB 24 1 IAC SE gives Finish({1}). In DataEmptiedOnlyByNextOption the second 24
// empties the data; otherwise the 7 would still stand before the 1 and the last request would get
// no answer.
std::vector<TCase> Cases() {
  const TOctets High = [] {
    TOctets Out;
    // Stops at 254, because 255 is IAC and would open a command instead of being text.
    for (int C = 0; C < 255; ++C) Out.push_back(static_cast<std::uint8_t>(C));
    return Out;
  }();
  return {
      // Data
      {"PlainTextWithCrLf", {Seq({"login: \r\n"})}, {}, Seq({"login: \r\n"})},
      {"EveryOctetBelowIacIsData", {High}, {}, High},
      {"IacIacIsOne255", {Seq({"a", IAC, IAC, "b"})}, {}, Seq({"a", 255, "b"})},
      {"IacIacIacIac", {Seq({IAC, IAC, IAC, IAC})}, {}, Seq({255, 255})},

      // Reply table, one row each
      {"WillEcho", {Seq({IAC, WILL, 1})}, {Command(tncNoLocalEcho), Reply({IAC, DO, 1})}, {}},
      {"WillEndOfRecord", {Seq({IAC, WILL, 25})}, {Reply({IAC, DO, 25})}, {}},
      {"WillSuppressGoAhead", {Seq({IAC, WILL, 3})}, {Reply({IAC, DONT, 3})}, {}},
      {"WillTerminalType", {Seq({IAC, WILL, 24})}, {Reply({IAC, DONT, 24})}, {}},
      {"WontEcho", {Seq({IAC, WONT, 1})}, {Command(tncLocalEcho), Reply({IAC, DONT, 1})}, {}},
      {"WontTerminalType", {Seq({IAC, WONT, 24})}, {Reply({IAC, DONT, 24})}, {}},
      {"DoEcho", {Seq({IAC, DO, 1})}, {Command(tncLocalEcho), Reply({IAC, WILL, 1})}, {}},
      {"DoTerminalType", {Seq({IAC, DO, 24})}, {Reply({IAC, WILL, 24})}, {}},
      {"DoSuppressGoAhead", {Seq({IAC, DO, 3})}, {Reply({IAC, WONT, 3})}, {}},
      {"DoEndOfRecord", {Seq({IAC, DO, 25})}, {Reply({IAC, WONT, 25})}, {}},
      {"DontEcho", {Seq({IAC, DONT, 1})}, {Command(tncEcho), Reply({IAC, WONT, 1})}, {}},
      {"DontTerminalType", {Seq({IAC, DONT, 24})}, {Reply({IAC, WONT, 24})}, {}},
      {"NawsAndAuthenticationRefusedBothWays",
       {Seq({IAC, DO, 31, IAC, WILL, 31, IAC, DO, 37, IAC, WILL, 37})},
       {Reply({IAC, WONT, 31}), Reply({IAC, DONT, 31}), Reply({IAC, WONT, 37}), Reply({IAC, DONT, 37})},
       {}},
      {"OptionOctetsZeroAnd255", {Seq({IAC, DO, 0, IAC, WILL, 255})}, {Reply({IAC, WONT, 0}), Reply({IAC, DONT, 255})}, {}},
      {"RepeatAnsweredAgain",
       {Seq({IAC, DO, 24, IAC, DO, 24, IAC, WILL, 1, IAC, WILL, 1})},
       {Reply({IAC, WILL, 24}), Reply({IAC, WILL, 24}), Command(tncNoLocalEcho), Reply({IAC, DO, 1}),
        Command(tncNoLocalEcho), Reply({IAC, DO, 1})},
       {}},
      {"TextAroundNegotiationIsJoined", {Seq({"Wel", IAC, DO, 3, "come"})}, {Reply({IAC, WONT, 3})}, Seq({"Welcome"})},

      // Commands without action, and strays after IAC
      {"DroppedCommands",
       {Seq({"a", IAC, AYT, "b", IAC, NOP, IAC, GA, IAC, DM, IAC, EOR, IAC, SE, IAC, EL, IAC, EC, IAC, AO, IAC, IP,
             IAC, BRK, "c"})},
       {},
       Seq({"abc"})},
      {"IacLetterRemovesBoth", {Seq({"x", IAC, "yz"})}, {}, Seq({"xz"})},

      // Subnegotiation
      {"TerminalTypeConversation",
       {Seq({IAC, DO, 24, IAC, SB, 24, 1, IAC, SE})},
       {Reply({IAC, WILL, 24}), Finish({1}), TReply{DumbAnswer}},
       {}},
      {"TwoRequestsJoinedBySb",
       {Seq({IAC, SB, 24, 1, IAC, SB, 24, 1, IAC, SE})},
       {Finish({1}), TReply{DumbAnswer}, Finish({1}), TReply{DumbAnswer}},
       {}},
      {"SendWithMoreDataIgnored", {Seq({IAC, SB, 24, 1, 2, IAC, SE})}, {Finish({1, 2})}, {}},
      {"IsIgnored", {Seq({IAC, SB, 24, 0, IAC, SE})}, {Finish({0})}, {}},
      {"EmptyIgnored", {Seq({IAC, SB, 24, IAC, SE})}, {TFinish{}}, {}},
      {"DoubledIacInDataIsOne255", {Seq({IAC, SB, 24, IAC, IAC, IAC, SE})}, {Finish({255})}, {}},
      {"OptionOctetNotLookedAt", {Seq({IAC, SB, 5, 1, IAC, SE})}, {Finish({1}), TReply{DumbAnswer}}, {}},
      {"SbIacDropsNextOctet", {Seq({IAC, SB, IAC, "xyz"})}, {}, Seq({"yz"})},
      {"SbIacIacDropsIac", {Seq({IAC, SB, IAC, IAC, "yz"})}, {}, Seq({"yz"})},
      {"BrokenOffSubnegotiation", {Seq({IAC, SB, 24, 1, IAC, "xyz"})}, {}, Seq({"yz"})},
      {"TextAroundSubnegotiation", {Seq({"ab", IAC, SB, 24, 1, IAC, SE, "cd"})}, {Finish({1}), TReply{DumbAnswer}}, Seq({"abcd"})},

      // Chunk borders (the request split after the 1 is answered like a whole one)
      {"IacThenWill1", {Seq({IAC}), Seq({WILL, 1})}, {Command(tncNoLocalEcho), Reply({IAC, DO, 1})}, {}},
      {"Sb24ThenSendSe", {Seq({IAC, SB, 24}), Seq({1, IAC, SE})}, {Finish({1}), TReply{DumbAnswer}}, {}},
      {"Sb24SendThenSe", {Seq({IAC, SB, 24, 1}), Seq({IAC, SE})}, {Finish({1}), TReply{DumbAnswer}}, {}},
      {"Sb24SendIacThenSe", {Seq({IAC, SB, 24, 1, IAC}), Seq({SE})}, {Finish({1}), TReply{DumbAnswer}}, {}},
      {"DataEmptiedOnlyByNextOption",
       {Seq({IAC, SB, 24, 7}), Seq({IAC, SB, 24, 1}), Seq({IAC, SE})},
       {Finish({7}), Finish({1}), TReply{DumbAnswer}},
       {}},

      // The state left at the end of a stream
      {"EndsAfterIac", {Seq({"a", IAC})}, {}, Seq({"a"}), tnsIAC},
      {"EndsAfterSb", {Seq({IAC, SB})}, {}, {}, tnsIAC_SB},
      {"EndsAfterWill", {Seq({IAC, WILL})}, {}, {}, tnsIAC_WILL},
      {"EndsAfterDo", {Seq({IAC, DO})}, {}, {}, tnsIAC_DO},
      {"EndsAfterWont", {Seq({IAC, WONT})}, {}, {}, tnsIAC_WONT},
      {"EndsAfterDont", {Seq({IAC, DONT})}, {}, {}, tnsIAC_DONT},
      {"EndsAfterSbIac", {Seq({IAC, SB, IAC})}, {}, {}, tnsIAC_SBIAC},
      {"EndsInSbData", {Seq({IAC, SB, 24, 1})}, {}, {}, tnsIAC_SBDATA},
      {"EndsAfterSbDataIac", {Seq({IAC, SB, 24, 1, IAC})}, {}, {}, tnsSBDATA_IAC},
      {"EndsAfterSbDataSb", {Seq({IAC, SB, 24, 1, IAC, SB})}, {Finish({1}), TReply{DumbAnswer}}, {}, tnsIAC_SB},
  };
}

// Removes a row's own chunk borders, so that the other tests can cut the same stream in their own
// way.
TOctets Join(const std::vector<TOctets>& AChunks) {
  TOctets Out;
  for (const auto& C : AChunks) Out.insert(Out.end(), C.begin(), C.end());
  return Out;
}

class DecoderTable : public testing::TestWithParam<TCase> {
 protected:
  // Feeds the chunks through one fresh TDecoderRun, which carries the state and the subnegotiation
  // data from chunk to chunk, then compares everything with the row. AHow names the chunking in
  // the failure message, since one test may call this many times.
  void Check(const std::vector<TOctets>& AChunks, const std::string& AHow) {
    SCOPED_TRACE(AHow);
    const TCase& Case = GetParam();
    TDecoderRun Run;
    for (const auto& C : AChunks) Run.Chunk(C);
    EXPECT_EQ(Run.Sink.Events, Case.Events);
    // Compares the joined text and not the single deliveries, because their number changes with
    // the chunking: "Wel" and "come" may arrive as one delivery or as several.
    EXPECT_EQ(Run.Joined(), Widen(Case.Text));
    EXPECT_EQ(Run.State, Case.Final);
    // A chunk that holds only commands, or only part of one, must give no delivery at all rather
    // than an empty one.
    for (const auto& D : Run.Deliveries) EXPECT_FALSE(D.empty());
  }
};

TEST_P(DecoderTable, AsChunked) { Check(GetParam().Chunks, "as chunked"); }

TEST_P(DecoderTable, Whole) { Check({Join(GetParam().Chunks)}, "whole"); }

// The hardest chunking: no command is ever complete within a chunk, so all that the decoder knows
// must survive in the state and the kept subnegotiation data.
TEST_P(DecoderTable, OctetByOctet) {
  std::vector<TOctets> Chunks;
  for (std::uint8_t C : Join(GetParam().Chunks)) Chunks.push_back({C});
  Check(Chunks, "octet by octet");
}

TEST_P(DecoderTable, EverySplitPoint) {
  const TOctets All = Join(GetParam().Chunks);
  // Starts at 1 and stops before the size, so both halves hold at least one octet. IAC WILL 1 is
  // split after the IAC and after the WILL; a stream of one octet is not split at all.
  for (std::size_t At = 1; At < All.size(); ++At)
    Check({TOctets(All.begin(), All.begin() + At), TOctets(All.begin() + At, All.end())}, "split at " + std::to_string(At));
}

TEST_P(DecoderTable, SurroundedByLongText) {
  // The bulk path over long runs must not disturb commands near its edges.
  // Text after the stream only where it ends in data (elsewhere it would be
  // read as the rest of a command).
  const TCase& Case = GetParam();
  const TOctets Pad(37, 'p');
  const TOctets After = Case.Final == tnsDATA ? Pad : TOctets{};
  TOctets All = Pad;
  const TOctets Body = Join(Case.Chunks);
  All.insert(All.end(), Body.begin(), Body.end());
  All.insert(All.end(), After.begin(), After.end());
  TDecoderRun Run;
  Run.Chunk(All);
  // The expected text is the row's own between the paddings. For IacIacIsOne255 that is 37 times
  // p, then a, 255, b, then 37 times p. The events must be the row's own, since padding raises
  // none.
  TOctets Text = Pad;
  Text.insert(Text.end(), Case.Text.begin(), Case.Text.end());
  Text.insert(Text.end(), After.begin(), After.end());
  EXPECT_EQ(Run.Sink.Events, Case.Events);
  EXPECT_EQ(Run.Joined(), Widen(Text));
  EXPECT_EQ(Run.State, Case.Final);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DecoderTable, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TCase>& AInfo) { return AInfo.param.Name; });

// Every state, every octet: the next state is the one the table names.
TEST(DecoderTransitions, EveryStateAndOctet) {
  // Kept by hand: a state added to the enum is not covered until it is listed here and, unless it
  // falls back to data after one octet, given a case below.
  const TIdTelnetState States[] = {tnsDATA, tnsIAC, tnsIAC_SB, tnsIAC_WILL, tnsIAC_DO,
                                   tnsIAC_WONT, tnsIAC_DONT, tnsIAC_SBIAC, tnsIAC_SBDATA, tnsSBDATA_IAC};
  for (TIdTelnetState From : States) {
    for (int C = 0; C < 256; ++C) {
      TIdTelnetState Expected = tnsDATA;
      switch (From) {
        case tnsDATA: Expected = C == IAC ? tnsIAC : tnsDATA; break;
        case tnsIAC:
          // Octets that open nothing fall through to data. This includes a second IAC, which is a
          // literal 255, and a stray SE.
          Expected = C == DONT ? tnsIAC_DONT : C == DO ? tnsIAC_DO : C == WONT ? tnsIAC_WONT
                   : C == WILL ? tnsIAC_WILL : C == SB ? tnsIAC_SB : tnsDATA;
          break;
        // The octet after SB is the option, whatever its value. Only IAC breaks off here, and the
        // octet after that is dropped too.
        case tnsIAC_SB: Expected = C == IAC ? tnsIAC_SBIAC : tnsIAC_SBDATA; break;
        case tnsIAC_SBDATA: Expected = C == IAC ? tnsSBDATA_IAC : tnsIAC_SBDATA; break;
        // An IAC within subnegotiation data has four outcomes: SE closes it, SB closes it and
        // opens the next, IAC is a literal 255 and the data goes on, and any other octet abandons
        // it and is itself dropped.
        case tnsSBDATA_IAC: Expected = C == SE ? tnsDATA : C == SB ? tnsIAC_SB : C == IAC ? tnsIAC_SBDATA : tnsDATA; break;
        // The four negotiation states and tnsIAC_SBIAC each take exactly one octet of any value,
        // even IAC, and return to data. So WILL followed by 255 is a negotiation of option 255 and
        // not the start of a new command.
        default: Expected = tnsDATA; break;
      }
      TDecoderRun Run;
      // Sets the state directly instead of reaching it through a stream, so the subnegotiation
      // data is empty here. Only the state and the text are checked, not the events.
      Run.State = From;
      Run.Chunk(TOctets{static_cast<std::uint8_t>(C)});
      EXPECT_EQ(Run.State, Expected) << "from " << int(From) << " octet " << C;
      // Just two cases give text: an octet other than IAC in data, and the second IAC of a pair. A
      // letter straight after IAC is swallowed.
      const bool IsData = (From == tnsDATA && C != IAC) || (From == tnsIAC && C == IAC);
      EXPECT_EQ(Run.Joined(), IsData ? std::u16string(1, char16_t(C)) : u"") << "from " << int(From) << " octet " << C;
    }
  }
}

// The reply table over every option octet.
TEST(DecoderReplies, EveryVerbAndOption) {
  for (int Verb : {WILL, WONT, DO, DONT}) {
    for (int X = 0; X < 256; ++X) {
      TDecoderRun Run;
      Run.Chunk(Seq({IAC, Verb, X}));
      int ReplyVerb = 0;
      std::vector<TEvent> Expected;
      if (Verb == WILL) {
        // The two directions accept different options: WILL is agreed to for 1 and 25, DO for 1
        // and 24. So WILL 24 is refused with DONT, although DO 24 is accepted with WILL.
        ReplyVerb = (X == 1 || X == 25) ? DO : DONT;
        // Pushed before the reply, because the order counts in the comparison: the echo event is
        // raised first and the answer is sent after it.
        if (X == 1) Expected.push_back(Command(tncNoLocalEcho));
      } else if (Verb == WONT) {
        ReplyVerb = DONT;
        if (X == 1) Expected.push_back(Command(tncLocalEcho));
      } else if (Verb == DO) {
        ReplyVerb = (X == 1 || X == 24) ? WILL : WONT;
        if (X == 1) Expected.push_back(Command(tncLocalEcho));
      } else {
        // WONT and DONT are never argued with: each gets its matching refusal for every option,
        // and only option 1 raises an event as well.
        ReplyVerb = WONT;
        if (X == 1) Expected.push_back(Command(tncEcho));
      }
      Expected.push_back(Reply({IAC, ReplyVerb, X}));
      EXPECT_EQ(Run.Sink.Events, Expected) << "verb " << Verb << " option " << X;
      EXPECT_EQ(Run.State, tnsDATA);
    }
  }
}

TEST(DecoderTerminal, EmptyTerminalBecomesDumb) {
  TDecoderRun Run;
  Run.Sink.Terminal.clear();
  Run.Chunk(Seq({IAC, SB, 24, 1, IAC, SE}));
  EXPECT_EQ(Run.Sink.Events, (std::vector<TEvent>{Finish({1}), TReply{DumbAnswer}}));
  // The fallback must be stored as the terminal's name, not just used in the one answer.
  EXPECT_EQ(Run.Sink.Terminal, u"dumb");
}

TEST(DecoderTerminal, NameSentUnchanged) {
  // No change of case and no doubling, even of an octet 255; a character that
  // has no octet goes out as '?'.
  TDecoderRun Run;
  // The four characters go out as V, t, 255 and '?'. The 255 stays single, although the same octet
  // within received subnegotiation data has to be doubled.
  Run.Sink.Terminal = std::u16string(u"Vt") + char16_t(255) + char16_t(0x263A);
  Run.Chunk(Seq({IAC, SB, 24, 1, IAC, SE}));
  EXPECT_EQ(Run.Sink.Events, (std::vector<TEvent>{Finish({1}), Reply({IAC, SB, 24, 0, "Vt", 255, "?", IAC, SE})}));
}

TEST(DecoderSubnegotiation, KeptDataIsBounded) {
  // The data now outlives a chunk; a subnegotiation that never ends must not
  // grow it without bound, and a long one still gets no answer.
  TDecoderRun Run;
  Run.Chunk(Seq({IAC, SB, 24, 1}));
  const TOctets Filler(10000, 'f');
  for (int I = 0; I < 10; ++I) Run.Chunk(Filler);
  // 100001 octets have gone in by now: the leading 1 and ten fillers of 10000. What exceeds the
  // limit is dropped, but it is still consumed as subnegotiation data, so none of it shows up in
  // the text below.
  EXPECT_EQ(Run.Subnegotiation.size(), MaxSubnegotiationData);
  Run.Chunk(Seq({IAC, SE, "after"}));
  // Only the Finish is there, with no reply, although the data began with 1 like a request. An
  // assertion that ends the test, since the next line reads the first element.
  ASSERT_EQ(Run.Sink.Events.size(), 1u);
  EXPECT_EQ(std::get<TFinish>(Run.Sink.Events[0]).Data.size(), MaxSubnegotiationData);
  EXPECT_EQ(Run.Joined(), u"after");
}

TEST(DecoderWideCharacters, ReadAsSubstituteOctet) {
  // Characters above 255 never come from the connection; none may pass for
  // IAC (0x1FF, 0xFFFF) and none gives anything but '?'.
  TDecoderRun Run;
  // In order: a, '?', b, '?', then 255 and 253 as IAC DO, with 0x100 as their option, and c. The
  // third wide character is used up by the negotiation, so the text has two question marks and the
  // refusal carries the other.
  Run.Chunk(std::u16string(u"a") + char16_t(0x1FF) + u"b" + char16_t(0xFFFF) + char16_t(255) + char16_t(253) +
            char16_t(0x100) + u"c");
  EXPECT_EQ(Run.Joined(), u"a?b?c");
  EXPECT_EQ(Run.Sink.Events, (std::vector<TEvent>{Reply({IAC, WONT, '?'})}));
  EXPECT_EQ(Run.State, tnsDATA);

  TDecoderRun Sub;
  // Cut down to its low octet, 0x101 would be 1 and pass for a terminal-type request. Read as '?',
  // it closes without an answer.
  Sub.Chunk(std::u16string{255, 250, 24, 0x101, 255, 240});
  EXPECT_EQ(Sub.Sink.Events, (std::vector<TEvent>{Finish({'?'})}));
}

TEST(DecoderScan, CommandAtEveryPositionOfARun) {
  // The run scan works on blocks of characters: an IAC, or a character above
  // 255, is found wherever it sits in or after a block.
  for (std::size_t Length = 1; Length <= 48; ++Length) {
    for (std::size_t Pos = 0; Pos < Length; ++Pos) {
      std::u16string Chunk(Length, u'a');
      // The b marks the character at the place under test, so one lost, doubled or moved beside
      // the IAC pair shows up in the comparison.
      Chunk[Pos] = u'b';
      std::u16string WithIac = Chunk;
      // With length 3 and position 1, "aba" becomes a, 255, 255, b, a on the wire and must decode
      // to a, 255, b, a.
      WithIac.insert(Pos, u"\u00FF\u00FF");
      TDecoderRun Run;
      Run.Chunk(WithIac);
      std::u16string Expected = Chunk;
      Expected.insert(Pos, 1, char16_t(255));
      EXPECT_EQ(Run.Joined(), Expected) << "IAC IAC at " << Pos << " of " << Length;

      std::u16string Wide = Chunk;
      // Runs from 0x100 to 0x12F, so the low octet changes with the position; whatever it is, the
      // result must be '?'.
      Wide[Pos] = char16_t(0x100 + Pos);
      TDecoderRun WideRun;
      WideRun.Chunk(Wide);
      Chunk[Pos] = u'?';
      EXPECT_EQ(WideRun.Joined(), Chunk) << "wide character at " << Pos << " of " << Length;
      EXPECT_EQ(WideRun.State, tnsDATA);
    }
  }
}

// A true result means that the chunk is its own text and Data is left untouched, so the caller can
// deliver the chunk without a copy. On false the text, if any, is in Data. An empty chunk gives
// false.
TEST(DecoderWholeChunk, OnlyPlainDataFromTheFirstCharacterIsItsOwnText) {
  TIdTelnetState State = tnsDATA;
  TOctets Sub;
  TRecorder Sink;
  std::u16string Data;
  EXPECT_FALSE(DecodeTelnetChunk(u"", State, Sub, Data, Sink));
  EXPECT_TRUE(DecodeTelnetChunk(u"plain\r\n", State, Sub, Data, Sink));
  EXPECT_TRUE(Data.empty());
  State = tnsIAC_SBDATA;
  // The characters are plain, but in this state they belong to the subnegotiation, so there is no
  // text either way.
  EXPECT_FALSE(DecodeTelnetChunk(u"plain", State, Sub, Data, Sink));
  EXPECT_TRUE(Data.empty());
  State = tnsIAC;
  // The x is swallowed as the octet after IAC. The text is then only a part of the chunk and has
  // to come through Data.
  EXPECT_FALSE(DecodeTelnetChunk(u"xplain", State, Sub, Data, Sink));
  EXPECT_EQ(Data, u"plain");
}

TEST(DecoderResume, NegotiationStateReadsNextOctetAsOption) {
  TDecoderRun Run;
  Run.State = tnsIAC_DO;
  Run.Chunk(Seq({3, "ok"}));
  EXPECT_EQ(Run.Sink.Events, (std::vector<TEvent>{Reply({IAC, WONT, 3})}));
  EXPECT_EQ(Run.Joined(), u"ok");
}

// Failure paths: a sink that throws stops decoding at that octet, leaves the
// state as it was for that octet and nothing is delivered.

struct TFailureCase {
  std::string Name;
  TOctets Chunk;
  // Counts from 0, and -1 means never: 1 makes the second reply throw. ThrowAtCommand below counts
  // echo events in the same way.
  int ThrowAtReply;
  int ThrowAtCommand;
  std::vector<TEvent> Before;  // what happened before the failure
  TIdTelnetState State;        // the state of the failing octet
  TOctets Next;                // the next chunk
  std::vector<TEvent> After;   // what it does
};

void PrintTo(const TFailureCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// The instantiated rows run under Rows/DecoderFailure, apart from the plain TEST further down that
// uses the same suite name.
class DecoderFailure : public testing::TestWithParam<TFailureCase> {};

TEST_P(DecoderFailure, StopsAtTheOctet) {
  const TFailureCase& Case = GetParam();
  TDecoderRun Run;
  Run.Sink.ThrowAtReply = Case.ThrowAtReply;
  Run.Sink.ThrowAtCommand = Case.ThrowAtCommand;
  EXPECT_THROW(Run.Chunk(Case.Chunk), EInjected);
  EXPECT_EQ(Run.Sink.Events, Case.Before);
  EXPECT_EQ(Run.State, Case.State);
  // Text decoded before the failure is lost with its chunk: in FirstReply the "ab" is never
  // delivered.
  EXPECT_TRUE(Run.Deliveries.empty());

  // Only the events are cleared. The throw settings stay, but the failed call has used up its
  // number, so the same reply made again goes through.
  Run.Sink.Events.clear();
  Run.Chunk(Case.Next);
  EXPECT_EQ(Run.Sink.Events, Case.After);
}

// In TerminalAnswer the SE fails after its Finish, with the state and the data kept. A second SE
// therefore finishes the same data again and sends the answer, which is why Finish({1}) stands in
// both lists. In EchoHandler the event throws before its reply is made, so the retry has to give
// both.
INSTANTIATE_TEST_SUITE_P(
    Rows, DecoderFailure,
    testing::Values(
        TFailureCase{"FirstReply", Seq({"ab", IAC, DO, 24, "cd"}), 0, -1, {}, tnsIAC_DO, Seq({3}),
                     {Reply({IAC, WONT, 3})}},
        TFailureCase{"SecondReply", Seq({IAC, DO, 3, "x", IAC, WILL, 3, IAC, DO, 24}), 1, -1, {Reply({IAC, WONT, 3})},
                     tnsIAC_WILL, Seq({25}), {Reply({IAC, DO, 25})}},
        TFailureCase{"TerminalAnswer", Seq({IAC, DO, 24, IAC, SB, 24, 1, IAC, SE, "x"}), 1, -1,
                     {Reply({IAC, WILL, 24}), Finish({1})}, tnsSBDATA_IAC, Seq({SE}),
                     {Finish({1}), TReply{DumbAnswer}}},
        TFailureCase{"EchoHandler", Seq({"ab", IAC, WILL, 1, "cd"}), -1, 0, {}, tnsIAC_WILL, Seq({1}),
                     {Command(tncNoLocalEcho), Reply({IAC, DO, 1})}}),
    [](const testing::TestParamInfo<TFailureCase>& AInfo) { return AInfo.param.Name; });

// For any stream and any k: failing at the k-th reply leaves the state that a
// clean decoder is in just before the octet that completes that reply.
TEST(DecoderFailure, EveryReplyOfAConversation) {
  const TOctets Stream = Seq({"Hi", IAC, DO, 1, IAC, WILL, 3, "\r\n", IAC, DO, 24, IAC, IAC, IAC, SB, 24, 1, IAC, SE,
                              IAC, DONT, 31, "login:"});
  // Where each reply is completed, found octet by octet, with the state that
  // octet is read in and the number of events before it.
  std::vector<std::size_t> At;
  std::vector<TIdTelnetState> StateAt;
  std::vector<std::size_t> EventsBefore;
  TDecoderRun Clean;
  for (std::size_t I = 0; I < Stream.size(); ++I) {
    // State and event count are taken before the octet is fed. The first reply completes at index
    // 4, the option after "Hi" IAC DO, read in tnsIAC_DO with no events before it, although that
    // octet also raises tncLocalEcho.
    const TIdTelnetState Before = Clean.State;
    const std::size_t Events = Clean.Sink.Events.size();
    const int Replies = Clean.Sink.Replies;
    Clean.Chunk(TOctets{Stream[I]});
    if (Clean.Sink.Replies != Replies) {
      At.push_back(I);
      StateAt.push_back(Before);
      EventsBefore.push_back(Events);
    }
  }
  // The replies to DO 1, WILL 3, DO 24, the terminal-type request and DONT 31. The doubled IAC is
  // data and adds none.
  ASSERT_EQ(At.size(), 5u);
  for (std::size_t K = 0; K < At.size(); ++K) {
    SCOPED_TRACE("reply " + std::to_string(K));
    TDecoderRun Run;
    Run.Sink.ThrowAtReply = static_cast<int>(K);
    EXPECT_THROW(Run.Chunk(Stream), EInjected);
    EXPECT_EQ(Run.State, StateAt[K]);
    EXPECT_TRUE(Run.Deliveries.empty());
    // At least, not exactly: the failing octet may have recorded a Command or a Finish before its
    // reply threw. For the first reply that is one event against zero before it. The check also
    // keeps std::equal below within the recorded events.
    ASSERT_GE(Run.Sink.Events.size(), EventsBefore[K]);
    EXPECT_TRUE(std::equal(Clean.Sink.Events.begin(), Clean.Sink.Events.begin() + EventsBefore[K], Run.Sink.Events.begin()));

    // Decoding again from the failing octet on gives what the clean run gave from there.
    Run.Sink.ThrowAtReply = -1;
    Run.Sink.Events.clear();
    // Starts at the failing octet itself, not at the IAC of its command, because Run still holds
    // the state that octet is read in. For the first reply the stream resumes with the option 1 in
    // tnsIAC_DO.
    Run.Chunk(TOctets(Stream.begin() + static_cast<std::ptrdiff_t>(At[K]), Stream.end()));
    EXPECT_EQ(Run.Sink.Events, std::vector<TEvent>(Clean.Sink.Events.begin() + EventsBefore[K], Clean.Sink.Events.end()));
    EXPECT_EQ(Run.State, tnsDATA);
  }
}

}  // namespace
