// What the switch says of its outlets, without a connection: a line as a
// terminal shows it, the state grammar (checked, then reading lines), outlet
// lines tied to the state lines that confirm or contradict them, and the
// read-back's decisions over time.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "LineConfirmations.h"
#include "OutletStates.h"
#include "PowerSteps.h"
#include "ReadBack.h"
#include "SessionDefaults.h"
#include "StateGrammar.h"
#include "TerminalView.h"

namespace {

using namespace PlugboardSession;

// --- a line as a terminal shows it -------------------------------------------

TEST(TerminalView, AsATerminalShowsIt) {
  struct TRow {
    std::string fLine;
    std::string fShown;
  };
  const TRow rows[] = {
      {"Port 1 ON", "Port 1 ON"},
      // Each of these exited 0 with the refusal pattern's default.
      {"\x1b[1mError: outlet locked\x1b[0m", "Error: outlet locked"},
      {std::string("E\0rror: outlet locked", 21), "Error: outlet locked"},
      {"OK\rError: outlet locked", "Error: outlet locked"},
      // What a later text does not cover stays, as on a terminal.
      {"Error: locked\rOK", "OKror: locked"},
      {"ab\r\rX", "Xb"},
      {"\x1b[38;5;196mred\x1b[K", "red"},
      {"\x1b]0;a title\x07Port 2 OFF", "Port 2 OFF"},
      {"\x1b]2;title\x1b\\Port 2 OFF", "Port 2 OFF"},
      {"\x1bPq#0;2\x1b\\ok", "ok"},
      {"\x1b(BPort", "Port"},
      {"\x1b" "7Port\x1b" "8", "Port"},
      // A sequence the line ends inside goes with it.
      {"abc\x1b[12", "abc"},
      {"abc\x1b]0;no end", "abc"},
      {"abc\x1b", "abc"},
      // A control octet ends a sequence early and stays; an ESC before one goes alone.
      {"\x1b[1\x01x", "\x01x"},
      {"a\x1b\x01" "b", "a\x01" "b"},
      {"tab\tand\x7f", "tab\tand\x7f"},
  };
  for (const TRow& row : rows) {
    std::string storage;
    EXPECT_EQ(TerminalView(row.fLine, storage), row.fShown) << testing::PrintToString(row.fLine);
  }
  // Nothing to remove: the line itself, no copy.
  std::string storage;
  const std::string_view plain = "Port 3 ON";
  EXPECT_EQ(TerminalView(plain, storage).data(), plain.data());
}

// --- the state grammar -------------------------------------------------------

TStateGrammar Grammar(std::string_view APattern, std::string_view AOn = cOnWord, std::string_view AOff = cOffWord) {
  TStateGrammar grammar;
  TStateGrammar::TFault fault;
  EXPECT_TRUE(TStateGrammar::Compile(APattern, AOn, AOff, grammar, fault)) << fault.fText;
  return grammar;
}

// "-" for a line the grammar says nothing about, else "N on|off|unknown".
std::string Said(const TStateGrammar& AGrammar, std::string_view ALine) {
  const std::optional<TStateLine> line = AGrammar.Read(ALine);
  return line ? std::to_string(line->fOutlet) + " " + std::string(StateWord(line->fState)) : "-";
}

TEST(StateGrammar, ReadsTheOutletAndItsState) {
  struct TRow {
    std::string_view fPattern;
    std::string_view fOn;
    std::string_view fOff;
    std::string fLine;
    const char* fSaid;
  };
  const std::string_view sim = cSimulatorStatePattern;
  const std::string_view safe = cSimulatorStatePatternForPowerman;
  const std::string_view outlet = R"(Outlet (?P<outlet>\d+) is (?P<state>\w+))";
  const TRow rows[] = {
      {sim, cOnWord, cOffWord, "Port 2 OFF", "2 off"},
      {sim, cOnWord, cOffWord, "Port 2: ON", "2 on"},
      // A mend: matching ignored case, so the echo of the command confirmed it.
      {sim, cOnWord, cOffWord, "port 2 0", "-"},
      {sim, cOnWord, cOffWord, "PORT 2 OFF", "-"},
      {sim, cOnWord, cOffWord, "Port 5 ON", "-"},
      {sim, cOnWord, cOffWord, "Port 2 OFF.", "-"},
      {sim, cOnWord, cOffWord, "Login OK.", "-"},
      {safe, cOnWord, cOffWord, "Port\t3 ON", "3 on"},
      {safe, cOnWord, cOffWord, "Port 3: PENDING", "3 unknown"},
      {outlet, "(?i)on", "(?i)off", "Outlet 4 is On", "4 on"},
      {outlet, "(?i)on", "(?i)off", "Outlet 04 is OFF", "4 off"},
      {outlet, "(?i)on", "(?i)off", "Outlet 4 is online", "4 unknown"},
      {outlet, "on", "off", "Outlet 4 is On", "4 unknown"},
      {outlet, "on", "off", "Outlet 7 is on", "-"},
      {outlet, "on", "off", "Outlet 0 is on", "-"},
      {outlet, "on", "off", "Outlet 0000000004 is on", "-"},
      // Words that both match say nothing sure.
      {sim, "O.*", "OFF", "Port 1 OFF", "1 unknown"},
      // The groups in any order, an optional state group, the first match of a line.
      {R"((?P<state>ON|OFF) outlet (?P<outlet>[1-4]))", cOnWord, cOffWord, "OFF outlet 3", "3 off"},
      {R"(^Port (?P<outlet>[1-4])(?: (?P<state>ON|OFF))?$)", cOnWord, cOffWord, "Port 1", "1 unknown"},
      {R"((?P<outlet>[1-4])=(?P<state>ON|OFF))", cOnWord, cOffWord, "1=ON 2=OFF", "1 on"},
      // An octet above 127 is one character.
      {"^\xc9tat (?P<outlet>[1-4]) (?P<state>.+)$", "allum\xe9", "\xe9teint", "\xc9tat 2 \xe9teint", "2 off"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.fPattern) + " on " + row.fLine);
    EXPECT_EQ(Said(Grammar(row.fPattern, row.fOn, row.fOff), row.fLine), row.fSaid);
  }
  EXPECT_EQ(Said(TStateGrammar(), "Port 2 OFF"), "-");
}

TEST(StateGrammar, AGrammarThatCannotWorkIsRefusedNamingItsPart) {
  using P = TStateGrammar::TPart;
  struct TRow {
    std::string fPattern;
    std::string fOn;
    std::string fOff;
    P fPart;
    const char* fFault;
  };
  const TRow rows[] = {
      {R"(^Port (\d) (ON|OFF)$)", "ON", "OFF", P::gpPattern, "needs the named groups outlet and state"},
      {R"(^Port (?P<outlet>\d) (ON|OFF)$)", "ON", "OFF", P::gpPattern, "needs the named groups outlet and state"},
      {R"(^Port (?P<port>\d) (?P<state>ON|OFF)$)", "ON", "OFF", P::gpPattern, "needs the named groups outlet and state"},
      // A mend: a pattern that matches an empty line was taken, and then every line confirmed.
      {"(?P<outlet>1)(?P<state>ON)|", "ON", "OFF", P::gpPattern, "matches an empty line"},
      {R"(\z(?P<outlet>)(?P<state>))", "ON", "OFF", P::gpPattern, "matches an empty line"},
      {R"((?P<outlet>\d*)(?P<state>\w*))", "ON", "OFF", P::gpPattern, "matches an empty line"},
      {"(?P<outlet>", "ON", "OFF", P::gpPattern, "missing ): (?P<outlet>"},
      {std::string(cMaxPattern + 1, 'a'), "ON", "OFF", P::gpPattern, "longer than 1024 octets"},
      {std::string(cSimulatorStatePattern), "", "OFF", P::gpOnWord, "matches an empty text"},
      {std::string(cSimulatorStatePattern), "O?N?", "OFF", P::gpOnWord, "matches an empty text"},
      {std::string(cSimulatorStatePattern), "ON", "(", P::gpOffWord, "missing ): ("},
      // The words are checked even while the grammar is off.
      {"", "ON", "(", P::gpOffWord, "missing ): ("},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fPattern.substr(0, 60) + " / " + row.fOn + " / " + row.fOff);
    TStateGrammar grammar;
    TStateGrammar::TFault fault;
    EXPECT_FALSE(TStateGrammar::Compile(row.fPattern, row.fOn, row.fOff, grammar, fault));
    EXPECT_EQ(fault.fPart, row.fPart);
    EXPECT_EQ(fault.fText.rfind(row.fFault, 0), 0u) << fault.fText;
  }
  TStateGrammar grammar;
  TStateGrammar::TFault fault;
  EXPECT_TRUE(TStateGrammar::Compile("", cOnWord, cOffWord, grammar, fault));
  EXPECT_TRUE(grammar.Off());
}

// Every session reads with a copy of the grammar compiled once, reading alike.
TEST(StateGrammar, CopiesReadAlike) {
  const TStateGrammar grammar = Grammar(cSimulatorStatePattern, "(?i)on", "OFF");
  const TStateGrammar copy = grammar;
  const std::vector<std::string> lines = {"Port 1 ON", "Port 2: on", "Port 3 OFF", "port 4 0"};
  std::vector<std::string> here;
  std::vector<std::string> there;
  for (const std::string& line : lines) here.push_back(Said(grammar, line));
  for (const std::string& line : lines) there.push_back(Said(copy, line));
  EXPECT_EQ(here, (std::vector<std::string>{"1 on", "-", "3 off", "-"}));
  EXPECT_EQ(there, here);
}

// --- outlet lines tied to what confirms them ----------------------------------

// A script of what happens: "W2-" writes port 2 0 ("+" on), "R2+" reads "outlet 2
// on" ("?" unknown). The result: each line's confirmation ("1" or "0") and, after
// "!", the contradiction.
std::string Tied(const std::string& AScript) {
  TLineConfirmations lines;
  for (std::size_t i = 0; i + 3 <= AScript.size(); i += 4) {
    const int outlet = AScript[i + 1] - '0';
    const char state = AScript[i + 2];
    if (AScript[i] == 'W') {
      lines.Written(outlet, state == '+');
    } else {
      lines.Read({outlet, state == '+' ? TOutletState::osOn : state == '-' ? TOutletState::osOff : TOutletState::osUnknown});
    }
  }
  std::string out;
  for (const bool confirmed : lines.ConfirmedLines()) out += confirmed ? '1' : '0';
  if (lines.Contradiction()) out += "!" + ContradictionText(*lines.Contradiction());
  return out;
}

TEST(LineConfirmations, EachLineIsConfirmedByItsOwnOutletsStateOnly) {
  struct TRow {
    const char* fName;
    const char* fScript;
    const char* fResult;
  };
  const TRow rows[] = {
      {"ConfirmedByItsOutlet", "W2- R2-", "1"},
      // A mend: counted in order, "Port 1 ON" and "Port 2 ON" after the login confirmed plug=3,4.
      {"OtherOutletsConfirmNothing", "W3- W4- R1+ R2+", "00"},
      {"NothingBeforeTheLine", "R3- W3-", "0"},
      // A mend: "Port 2 ON" confirmed "port 2 0".
      {"TheOtherStateContradicts", "W2- R2+", "0!switch says outlet 2 is on"},
      {"AnUnknownStateDoesNeither", "W2- R2? R2-", "1"},
      {"EachOutletInItsOwnOrder", "W3- W4- R4- R3-", "11"},
      {"ARepeatConfirmsNothingMore", "W1+ R1+ R1+ W1- R1-", "11"},
      // A cycle's off and on on one connection: the switch answers them in order.
      {"OffThenOnOfOneOutlet", "W1- W1+ R1- R1+", "11"},
      {"OnBeforeItsOffContradictsTheOff", "W1- W1+ R1+", "00!switch says outlet 1 is on"},
      {"NothingCountsAfterAContradiction", "W1- W2- R1+ R2-", "00!switch says outlet 1 is on"},
  };
  for (const TRow& row : rows) EXPECT_EQ(Tied(row.fScript), row.fResult) << row.fName;
}

TEST(LineConfirmations, AReadBackConfirmsEveryLineBeforeIt) {
  TLineConfirmations lines;
  lines.Written(1, false);
  lines.Written(2, false);
  EXPECT_EQ(lines.FirstUnconfirmed(), 0u);
  lines.ConfirmAll();
  lines.Written(1, true);
  // The on line's reply is not taken for the off line's.
  lines.Read({1, TOutletState::osOn});
  EXPECT_FALSE(lines.Contradiction());
  EXPECT_TRUE(lines.AllConfirmed());
}

// --- the latest state of each outlet ------------------------------------------

TEST(OutletStates, TheLatestWordOfEachOutletCountsUnnamedIsUnknown) {
  TOutletStates states;
  states.Read({2, TOutletState::osOn});
  states.Read({2, TOutletState::osOff});
  states.Read({4, TOutletState::osUnknown});
  states.Read({9, TOutletState::osOn});
  EXPECT_EQ(states.State(1), TOutletState::osUnknown);
  EXPECT_FALSE(states.Named(1));
  EXPECT_EQ(states.State(2), TOutletState::osOff);
  EXPECT_TRUE(states.Named(4));
  EXPECT_EQ(states.State(4), TOutletState::osUnknown);
  EXPECT_FALSE(states.AllNamed());
  states.Read({1, TOutletState::osOn});
  states.Read({3, TOutletState::osOn});
  EXPECT_TRUE(states.AllNamed());
}

// --- reading the state back ----------------------------------------------------

TEST(ReadBack, WhatEachOutletShouldEndIn) {
  std::vector<TStep> steps;
  AppendPowerSteps({TPowerAction::paCycle, {2, 1}}, 500, steps, true);
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_EQ(steps[2].fKind, TStepKind::skReadBack);
  EXPECT_EQ(steps[6].fKind, TStepKind::skReadBack);
  EXPECT_EQ(WantedStates(steps, 2), (std::vector<TWanted>{{2, false}, {1, false}}));
  EXPECT_EQ(WantedStates(steps, 6), (std::vector<TWanted>{{2, true}, {1, true}}));
  std::vector<TStep> off;
  AppendPowerSteps({TPowerAction::paOff, {3}}, 0, off, true);
  EXPECT_EQ(WantedStates(off, off.size()), (std::vector<TWanted>{{3, false}}));
}

// A timeline in seconds after the first poll: what the switch said when,
// whether the reply has ended by then, and what the read-back decides.
TEST(ReadBack, PollsOnceASecondUntilAReplySaysAsWantedOrThePowerTimeout) {
  using namespace std::chrono_literals;
  using TNext = TReadBack::TNext;
  struct TEvent {
    double fAt;                       // seconds after the first poll
    std::optional<TStateLine> fSaid;  // read at fAt, before the decision
    bool fReplyEnded;                 // the reply to the latest poll has been read by then
    TNext fNext;                      // what Next says then (rnPoll: the test polls)
  };
  struct TRow {
    const char* fName;
    std::vector<TEvent> fEvents;
    const char* fFailure;  // "" when it ends as wanted
  };
  const TStateLine on{2, TOutletState::osOn};
  const TStateLine off{2, TOutletState::osOff};
  const TRow rows[] = {
      {"OffAtOnce", {{0.1, off, true, TNext::rnAsWanted}}, ""},
      // Nothing decides before the reply's end: a late "off" answer to the
      // line, then the table's "on", is not done.
      {"OffThenTheTableSaysOn",
       {{0.1, off, false, TNext::rnWait}, {0.2, on, true, TNext::rnWait}, {1.0, {}, true, TNext::rnPoll}}, "outlet 2 is still on"},
      {"OffOnlyAtTheThirdQuery",
       {{0.1, on, true, TNext::rnWait}, {1.0, {}, true, TNext::rnPoll}, {1.1, on, true, TNext::rnWait},
        {1.5, {}, true, TNext::rnWait}, {2.0, {}, true, TNext::rnPoll}, {2.1, off, true, TNext::rnAsWanted}},
       ""},
      // Each reply on its own: the first poll's "off" does not carry into the next.
      {"OffThenAReplyWithoutIt",
       {{0.1, off, false, TNext::rnWait}, {1.0, {}, false, TNext::rnPoll}, {1.2, {}, true, TNext::rnWait}}, ""},
      {"NeverOff",
       {{0.1, on, true, TNext::rnWait}, {19.0, {}, true, TNext::rnPoll}, {19.5, on, true, TNext::rnWait},
        {20.0, {}, true, TNext::rnGiveUp}},
       "outlet 2 is still on"},
      {"NeverNamed", {{3.0, {}, true, TNext::rnPoll}, {20.0, {}, true, TNext::rnGiveUp}},
       "the switch did not say whether outlet 2 is off"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    const auto start = TReadBack::TClock::time_point() + 100s;
    TReadBack readBack({{2, false}}, 20s);
    ASSERT_EQ(readBack.Next(start, false), TNext::rnPoll);
    readBack.Polled(start);
    EXPECT_EQ(readBack.WakeAt(), start + 1s);
    for (const TEvent& event : row.fEvents) {
      const auto now = start + std::chrono::duration_cast<TReadBack::TClock::duration>(std::chrono::duration<double>(event.fAt));
      if (event.fSaid) readBack.Reading().Read(*event.fSaid);
      EXPECT_EQ(readBack.Next(now, event.fReplyEnded), event.fNext) << "at " << event.fAt << " s";
      if (event.fNext == TNext::rnPoll) readBack.Polled(now);
      // Never later than the end of the power time-out.
      EXPECT_LE(readBack.WakeAt(), start + 20s);
    }
    if (*row.fFailure != '\0') EXPECT_EQ(readBack.Failure(), row.fFailure);
  }
}

// A reply read whole ends the wait for it at once; the latest word of each
// outlet over every reply is what a failure and the result tell.
TEST(ReadBack, AReplyNamingEveryOutletIsReadWhole) {
  using namespace std::chrono_literals;
  TReadBack readBack({{1, true}}, 20s);
  const auto start = TReadBack::TClock::time_point() + 100s;
  readBack.Polled(start);
  readBack.Reading().Read({3, TOutletState::osOn});
  readBack.Polled(start + 1s);
  for (int outlet = 1; outlet <= cOutlets; ++outlet) {
    EXPECT_FALSE(readBack.ReplyRead());
    readBack.Reading().Read({outlet, outlet == 3 ? TOutletState::osUnknown : TOutletState::osOff});
  }
  EXPECT_TRUE(readBack.ReplyRead());
  EXPECT_EQ(readBack.Latest().State(3), TOutletState::osUnknown);
  EXPECT_EQ(readBack.Latest().State(1), TOutletState::osOff);
  EXPECT_EQ(readBack.Failure(), "outlet 1 is still off");
}

}  // namespace
