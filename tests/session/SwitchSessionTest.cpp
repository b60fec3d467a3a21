// One switch's session in-process, against loopback peers that script the
// switch's side: what goes on the wire in which order, how each way a
// connection can end is reported, and what the switch's replies decide (the
// login's answer, states confirmed, read and read back). ThreadSanitizer runs this too: the session's
// thread, its reader and the other sessions' threads meet here.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "PowerSteps.h"
#include "ScriptedSwitch.h"
#include "SwitchSession.h"

namespace {

using namespace PlugboardSession;
using namespace TestSupport;

class TRecordingOutput final : public TSessionOutput {
 public:
  void Line(const THost&, std::string_view ALine) override {
    std::lock_guard guard(fLock);
    fText.append(ALine);
  }
  void Note(const THost&, const std::string& AText) override {
    std::lock_guard guard(fLock);
    fNotes.push_back(AText);
  }
  void Problem(const THost&, const std::string& AText) override {
    std::lock_guard guard(fLock);
    fProblems.push_back(AText);
  }
  std::mutex fLock;
  std::string fText;
  std::vector<std::string> fNotes;
  std::vector<std::string> fProblems;
};

const std::string cIacDoTtype = Octets({255, 253, 24});
const std::string cIacWillEcho = Octets({255, 251, 1});
constexpr const char* cLogin = "login admin pa ss\r\n";

TSessionSettings Settings(int ASettleMs = 100, int ATimeoutMs = 5000) {
  TSessionSettings settings;
  settings.fUser = "admin";
  settings.fPassword = "pa ss";
  settings.fTimeoutMs = ATimeoutMs;
  settings.fSettleMs = ASettleMs;
  return settings;
}

std::vector<TStep> Steps(TPowerAction AAction, int AOutlet, int AOffMs = 0) {
  std::vector<TStep> steps;
  AppendPowerSteps({AAction, {AOutlet}}, AOffMs, steps);
  return steps;
}

// The switch greets with negotiations the moment it accepts: the reader gets
// them before the login line can be out, and its hand-over must wait for it.
TEST(SwitchSession, LoginLineFirstThenTheNegotiationIsAnswered) {
  TListener listener;
  std::string received;
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    peer.Send(cIacDoTtype + cIacWillEcho + "Welcome\r\n");
    bool ended = false;
    received = peer.ReceiveToEnd(ended);
  });
  TRecordingOutput output;
  // The connect completes before the switch's thread accepts: a quiet time
  // long enough for that thread to be scheduled on a loaded machine.
  const TSessionResult result =
      RunSession({"sw", "127.0.0.1", listener.Port()}, Settings(1000), Steps(TPowerAction::paOn, 1), output);
  sw.join();
  EXPECT_EQ(result.fOutcome, TSessionOutcome::soDone) << result.fFailure;
  ASSERT_GE(received.size(), std::string(cLogin).size());
  EXPECT_EQ(received.substr(0, std::string(cLogin).size()), cLogin) << Hex(received);
  EXPECT_NE(received.find("port 1 1\r\n"), std::string::npos);
  EXPECT_NE(received.find(Octets({255, 251, 24})), std::string::npos) << "WILL TERMINAL-TYPE: " << Hex(received);
  EXPECT_NE(received.find(Octets({255, 253, 1})), std::string::npos) << "DO ECHO: " << Hex(received);
  EXPECT_EQ(output.fText, "Welcome\r\n");
  EXPECT_TRUE(output.fNotes.empty());
  EXPECT_TRUE(output.fProblems.empty());
}

// How each end of the connection is reported: a close once every line is out
// is a note, not a problem; before that it is a lost connection.
TEST(SwitchSession, EndsOfTheConnection) {
  struct TRow {
    const char* fName;
    TPowerAction fAction;
    int fOutlet;
    std::function<void(TPeer&)> fSwitch;  // after the login line
    TSessionOutcome fOutcome;
    const char* fNote;     // "" for none
    const char* fProblem;  // "" for none
    const char* fText;
    int fLinesWritten;  // of the action's lines
  };
  const TRow rows[] = {
      {"quiet switch", TPowerAction::paOff, 2,
       [](TPeer& APeer) {
         APeer.Send("Port 2 OFF\r\n");
         bool ended;
         APeer.ReceiveToEnd(ended);
       },
       TSessionOutcome::soDone, "", "", "Port 2 OFF\r\n", 1},
      {"closes after the last line", TPowerAction::paOn, 3,
       [](TPeer& APeer) {
         APeer.Send("bye\r\n");
         APeer.Close();
       },
       TSessionOutcome::soDone, "Connection Closed Gracefully.", "", "bye\r\n", 1},
      {"closes during the cycle's wait", TPowerAction::paCycle, 1,
       [](TPeer& APeer) {
         APeer.Close();
       },
       TSessionOutcome::soLost, "", "Connection Closed Gracefully.", "", 1},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TListener listener;
    std::thread sw([&] {
      TPeer peer = listener.Accept();
      // The login line and the first line of the action.
      const std::string got = peer.ReceiveLines(2);
      EXPECT_EQ(got.substr(0, std::string(cLogin).size()), cLogin);
      row.fSwitch(peer);
    });
    TRecordingOutput output;
    const TSessionResult result =
        RunSession({"sw", "127.0.0.1", listener.Port()}, Settings(300), Steps(row.fAction, row.fOutlet, 500), output);
    sw.join();
    const auto lines = [](const char* AText) {
      return *AText == '\0' ? std::vector<std::string>{} : std::vector<std::string>{AText};
    };
    EXPECT_EQ(result.fOutcome, row.fOutcome);
    EXPECT_EQ(output.fNotes, lines(row.fNote));
    EXPECT_EQ(output.fProblems, lines(row.fProblem));
    EXPECT_EQ(output.fText, row.fText);
    EXPECT_EQ(result.fFailure, row.fProblem);
    EXPECT_EQ(result.fLinesWritten, row.fLinesWritten);
    EXPECT_TRUE(result.fLoggedIn);
    EXPECT_FALSE(result.fTimedOut);
  }
}

// A switch that negotiates, says five lines after the login and closes (or
// resets, since our negotiation replies arrive at a socket it has closed):
// each line is shown, every time. The panel's client lost some of them in 4
// to 6 of 30 runs: the reader met the close before the last hand-over.
TEST(SwitchSession, EveryLineBeforeTheCloseIsShown) {
  const std::string lines = "one\r\ntwo\r\nthree\r\nfour\r\nfive\r\n";
  for (const bool reset : {false, true}) {
    for (int run = 0; run < 100; ++run) {
      SCOPED_TRACE(testing::Message() << (reset ? "reset" : "close") << ", run " << run);
      TListener listener;
      std::thread sw([&] {
        TPeer peer = listener.Accept();
        peer.Send(cIacWillEcho + cIacDoTtype);
        peer.ReceiveLines(1);
        peer.Send(lines);
        if (reset) {
          peer.Reset();
        } else {
          peer.Close();
        }
      });
      TRecordingOutput output;
      const TSessionResult result =
          RunSession({"sw", "127.0.0.1", listener.Port()}, Settings(2000), Steps(TPowerAction::paOn, 1), output);
      sw.join();
      EXPECT_EQ(output.fText, lines);
      // The close came while (or after) the line went: done with a note, or lost.
      EXPECT_TRUE(result.fOutcome == TSessionOutcome::soDone || result.fOutcome == TSessionOutcome::soLost)
          << result.fFailure;
      if (HasFailure()) return;
    }
  }
}

// A switch that never stops talking: the settle's limit ends the session, and
// with every line written that is no failure.
// A switch that refuses the login and closes at once, with our lines unread
// (its close is then a reset): the refusal was read before the reset and
// decides, every time; on the panel's client the agent reported a success.
TEST(SwitchSession, ARefusalBeforeAResetDecides) {
  for (int run = 0; run < 100; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    TListener listener;
    std::thread sw([&] {
      TPeer peer = listener.Accept();
      peer.Send(cIacWillEcho + cIacDoTtype + "Welcome\r\n");
      peer.ReceiveLines(1);
      peer.Send("Error: login failed: wrong user name or password.\r\n");
      peer.Reset();  // as a close with our replies still unread does
    });
    TRecordingOutput output;
    const TSessionResult result =
        RunSession({"sw", "127.0.0.1", listener.Port()}, Settings(2000), Steps(TPowerAction::paOff, 2), output);
    sw.join();
    EXPECT_EQ(result.fOutcome, TSessionOutcome::soRefused) << result.fFailure;
    EXPECT_EQ(result.fFailure, "switch refused: Error: login failed: wrong user name or password.");
    if (HasFailure()) return;
  }
}

TEST(SwitchSession, SettleLimitEndsAChattySwitch) {
  TListener listener;
  std::atomic<bool> done{false};
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    peer.ReceiveLines(2);
    while (!done && SendAll(peer.Fd(), "noise\r\n")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  TSessionSettings settings = Settings(300);
  settings.fSettleLimitMs = 400;
  TRecordingOutput output;
  const auto start = std::chrono::steady_clock::now();
  const TSessionResult result =
      RunSession({"sw", "127.0.0.1", listener.Port()}, settings, Steps(TPowerAction::paOff, 4), output);
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  sw.join();
  EXPECT_EQ(result.fOutcome, TSessionOutcome::soDone) << result.fFailure;
  EXPECT_TRUE(result.fSettleCut);
  EXPECT_EQ(result.fLinesWritten, 1);
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_LT(took, cPatience);
}

// The switch's replies decide: a refusal (or a line that says an outlet is in
// the other state) ends the session at once, before the next line (here the on
// line after a long off time); with a state grammar the session closes as soon
// as each line is confirmed, without the quiet time (a minute here), and fails
// when one is not.
TEST(SwitchSession, TheSwitchsRepliesDecide) {
  struct TRow {
    const char* fName;
    TPowerAction fAction;
    bool fStates;          // the simulator's state grammar
    const char* fReplies;  // sent once the login line and the first outlet line are in
    TSessionOutcome fOutcome;
    const char* fProblem;
    int fLinesWritten;
    std::vector<bool> fConfirmed;
  };
  const TRow rows[] = {
      {"refused during the off time", TPowerAction::paCycle, false, "Error: no such outlet.\r\n",
       TSessionOutcome::soRefused, "switch refused: Error: no such outlet.", 1, {false}},
      {"refused at the login, password masked", TPowerAction::paOff, false, "login admin pa ss\r\nError: login failed.\r\n",
       TSessionOutcome::soRefused, "switch refused: Error: login failed.", 1, {false}},
      {"contradicted during the off time", TPowerAction::paCycle, true, "Port 3 ON\r\n", TSessionOutcome::soContradicted,
       "switch says outlet 3 is on", 1, {false}},
      {"every line confirmed", TPowerAction::paCycle, true, "Port 3 OFF\r\n", TSessionOutcome::soDone, "", 2, {true, true}},
      {"the on line not confirmed", TPowerAction::paOn, true, "Port 3 OF\r\n", TSessionOutcome::soUnconfirmed,
       "not confirmed: port 3 1", 1, {false}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    const bool confirmedCycle = row.fAction == TPowerAction::paCycle && row.fOutcome == TSessionOutcome::soDone;
    TListener listener;
    std::string received;
    bool ended = false;
    std::thread sw([&] {
      TPeer peer = listener.Accept();
      received = peer.ReceiveLines(2);
      peer.Send(row.fReplies);
      // A cycle's on line comes after the off time: confirmed as it arrives.
      while (confirmedCycle && received.find("port 3 1\r\n") == std::string::npos) {
        received += peer.Receive(1, 100);
      }
      if (confirmedCycle) peer.Send("Port 3 ON\r\n");
      received += peer.ReceiveToEnd(ended);
    });
    TSessionSettings settings = Settings(60000);
    settings.fSettleLimitMs = row.fOutcome == TSessionOutcome::soUnconfirmed ? 300 : 0;
    TStateGrammar::TFault fault;
    ASSERT_TRUE(TStateGrammar::Compile(row.fStates ? cSimulatorStatePattern : "", cOnWord, cOffWord, settings.fStates, fault))
        << fault.fText;
    TRecordingOutput output;
    const TSessionResult result =
        RunSession({"sw", "127.0.0.1", listener.Port()}, settings,
                   Steps(row.fAction, 3, row.fAction == TPowerAction::paCycle && !confirmedCycle ? 60000 : 50), output);
    sw.join();
    EXPECT_TRUE(ended) << "the session did not close";
    EXPECT_EQ(result.fOutcome, row.fOutcome);
    EXPECT_EQ(result.fFailure, row.fProblem);
    EXPECT_EQ(output.fProblems, *row.fProblem ? std::vector<std::string>{row.fProblem} : std::vector<std::string>{});
    EXPECT_EQ(result.fLinesWritten, row.fLinesWritten);
    EXPECT_EQ(result.fConfirmed, row.fConfirmed);
    EXPECT_EQ(output.fText.find("pa ss"), std::string::npos) << output.fText;
    if (row.fOutcome == TSessionOutcome::soRefused || row.fOutcome == TSessionOutcome::soContradicted) {
      EXPECT_EQ(received.find("port 3 1"), std::string::npos) << "a line after the refusal: " << received;
    }
  }
}

// With the words of a good login given, nothing follows the login line until
// the switch says them: a wrong password's outlet lines never reach the
// switch, and a switch that stays silent fails at the login's time limit.
TEST(SwitchSession, TheLoginsAnswerIsAwaited) {
  struct TRow {
    const char* fName;
    const char* fAnswer;  // to the login line
    TSessionOutcome fOutcome;
    const char* fFailure;
    std::vector<std::string> fLines;  // what the switch was sent
  };
  const TRow rows[] = {
      {"confirmed", "Welcome\r\nLogin OK.\r\n", TSessionOutcome::soDone, "", {"login admin pa ss", "port 2 0"}},
      {"refused", "Error: login failed.\r\n", TSessionOutcome::soRefused, "switch refused: Error: login failed.",
       {"login admin pa ss"}},
      {"silent", "", TSessionOutcome::soLoginUnconfirmed, "login not confirmed", {"login admin pa ss"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TScriptedSwitch sw([&](TPeer& APeer, const std::string&, int AIndex) {
      if (AIndex == 0) SendAll(APeer.Fd(), row.fAnswer);
    });
    TSessionSettings settings = Settings(100);
    settings.fLoginTimeoutMs = 500;
    std::string error;
    ASSERT_TRUE(TReplyPattern::Compile("^Login OK", settings.fLoginOk, error)) << error;
    TRecordingOutput output;
    const TSessionResult result =
        RunSession({"sw", "127.0.0.1", sw.Port()}, settings, Steps(TPowerAction::paOff, 2), output);
    EXPECT_EQ(result.fOutcome, row.fOutcome);
    EXPECT_EQ(result.fFailure, row.fFailure);
    EXPECT_EQ(sw.Lines(), row.fLines);
  }
}

// A status step writes the status command and reads the outlets' states from
// the reply: done as soon as it named every outlet (no quiet time: a minute
// here), or at the quiet after a reply that named only some.
TEST(SwitchSession, AStatusStepReadsEachOutletsState) {
  struct TRow {
    const char* fName;
    const char* fReply;
    int fSettleMs;
    TSessionOutcome fOutcome;
    const char* fStates;  // outlets 1 to 4
  };
  const TRow rows[] = {
      {"every outlet", "status\r\nPort 1: ON\r\nPort 2: OFF\r\nPort 3: \x1b[1mON\x1b[0m\r\nPort 4: OFF\r\n", 60000,
       TSessionOutcome::soDone, "on off on off"},
      {"two outlets, one twice", "Port 2: OFF\r\nPort 4: ON\r\nPort 2: ON\r\n", 200, TSessionOutcome::soDone,
       "unknown on unknown on"},
      {"refused", "Error: not logged in; use login USER PASSWORD first.\r\n", 60000, TSessionOutcome::soRefused,
       "unknown unknown unknown unknown"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TScriptedSwitch sw([&](TPeer& APeer, const std::string& ALine, int) {
      if (ALine == "status") SendAll(APeer.Fd(), row.fReply);
    });
    TSessionSettings settings = Settings(row.fSettleMs);
    TStateGrammar::TFault fault;
    ASSERT_TRUE(TStateGrammar::Compile(cSimulatorStatePattern, cOnWord, cOffWord, settings.fStates, fault)) << fault.fText;
    settings.fStatusCommand = "status";
    TRecordingOutput output;
    const TSessionResult result = RunSession({"sw", "127.0.0.1", sw.Port()}, settings, {StatusStep()}, output);
    EXPECT_EQ(result.fOutcome, row.fOutcome) << result.fFailure;
    std::string states;
    for (int outlet = 1; outlet <= cOutlets; ++outlet) {
      states += (outlet > 1 ? " " : "") + std::string(StateWord(result.fStates.State(outlet)));
    }
    EXPECT_EQ(states, row.fStates);
    EXPECT_EQ(sw.Lines(), (std::vector<std::string>{"login admin pa ss", "status"}));
  }
}

// After the lines, the state is read back: the status command at most once a
// second until every outlet is as wanted, or the power time-out. A switch that
// says so only at the third query is done; one that never does fails.
TEST(SwitchSession, TheStateIsReadBackUntilAsWanted) {
  struct TRow {
    const char* fName;
    int fOffAtQuery;  // the status reply that first says outlet 2 is off; 0: never
    bool fAnswersTheLine;  // "Port 2 OFF" to "port 2 0", before the status replies say so
    int fPowerTimeoutMs;
    TSessionOutcome fOutcome;
    const char* fFailure;
  };
  const TRow rows[] = {
      {"off at the third query", 3, false, 20000, TSessionOutcome::soDone, ""},
      // The line's own answer is no status reply: the tables decide.
      {"off at the third query, the line answered off at once", 3, true, 20000, TSessionOutcome::soDone, ""},
      {"never off", 0, false, 1500, TSessionOutcome::soNotAsWanted, "outlet 2 is still on"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    const TScriptedSwitch::TScript tables = TurnsOffAtQuery(2, row.fOffAtQuery, "Port 1: ON\r\n");
    TScriptedSwitch sw([&](TPeer& APeer, const std::string& ALine, int AIndex) {
      if (row.fAnswersTheLine && ALine == "port 2 0") SendAll(APeer.Fd(), "Port 2 OFF\r\n");
      tables(APeer, ALine, AIndex);
    });
    TSessionSettings settings = Settings(100);
    TStateGrammar::TFault fault;
    ASSERT_TRUE(TStateGrammar::Compile(cSimulatorStatePattern, cOnWord, cOffWord, settings.fStates, fault)) << fault.fText;
    settings.fStatusCommand = "status";
    settings.fPowerTimeoutMs = row.fPowerTimeoutMs;
    std::vector<TStep> steps;
    AppendPowerSteps({TPowerAction::paOff, {2}}, 0, steps, true);
    TRecordingOutput output;
    const auto start = std::chrono::steady_clock::now();
    const TSessionResult result = RunSession({"sw", "127.0.0.1", sw.Port()}, settings, steps, output);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.fOutcome, row.fOutcome);
    EXPECT_EQ(result.fFailure, row.fFailure);
    EXPECT_EQ(result.fReadBacks, row.fOutcome == TSessionOutcome::soDone ? 1 : 0);
    const std::vector<std::string> lines = sw.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), (std::vector<std::string>{"login admin pa ss", "port 2 0"}));
    const auto polls = static_cast<int>(std::count(lines.begin(), lines.end(), "status"));
    EXPECT_EQ(polls, static_cast<int>(lines.size()) - 2) << "only the status command after the line";
    if (row.fOffAtQuery != 0) {
      EXPECT_EQ(polls, row.fOffAtQuery);
      EXPECT_EQ(result.fStates.State(2), TOutletState::osOff);
    }
    // At most once a second: n polls take n - 1 seconds at least, and the power time-out bounds them.
    EXPECT_GE(took, std::chrono::milliseconds(1000 * (polls - 1)));
    EXPECT_LE(polls, 1 + row.fPowerTimeoutMs / 1000);
  }
}

TEST(SwitchSession, UnreachableSwitches) {
  TSilentListener silent;
  struct TRow {
    std::uint16_t fPort;
    const char* fHost;
    const char* fFailure;
  };
  const TRow rows[] = {
      {ClosedPort(), "127.0.0.1", "Socket Error # 10061 Connection refused."},
      {silent.Port(), "127.0.0.1", "Socket Error # 10060 Connection timed out."},
      {1234, "no-such-switch.invalid", "Socket Error # 11001 Host not found."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fFailure);
    TRecordingOutput output;
    const auto start = std::chrono::steady_clock::now();
    const TSessionResult result = RunSession({"sw", row.fHost, row.fPort}, Settings(100, 300), Steps(TPowerAction::paOn, 1), output);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(result.fOutcome, TSessionOutcome::soUnreachable);
    EXPECT_EQ(result.fFailure, row.fFailure);
    EXPECT_EQ(result.fTimedOut, row.fPort == silent.Port());
    EXPECT_FALSE(result.fLoggedIn);
    EXPECT_EQ(output.fProblems, std::vector<std::string>{row.fFailure});
  }
}

// The session's own guard, whatever a tool let through: no connection, and
// a failure of its own (a usage error to the tools) that does not quote the value.
// A status step needs the switch's status command and a grammar to read it with.
TEST(SwitchSession, WhatTheLoginLineCannotCarryIsNeverSent) {
  struct TRow {
    std::string fUser;
    std::string fPassword;
    const char* fFailure;
    std::string fStatusCommand = "";
    bool fStatus = false;  // a status step after the line
  };
  const TRow rows[] = {
      {"admin", "pw\rport 2 0", "the password holds a CR, LF or NUL, which the login line cannot carry"},
      {"admin", std::string("pw\0port 2 0", 11), "the password holds a CR, LF or NUL, which the login line cannot carry"},
      {"admin\nport 2 0", "pw", "the user name holds a CR, LF or NUL, which the login line cannot carry"},
      // Sent as octets, it would not be what the user typed (the panel's client made each '?').
      {"admin", "p\xC3\xA4ss", "the password holds a character other than printable ASCII (octets 32 to 126), which the switch's command line cannot carry"},
      {"admin", "pw", "the status command holds a CR, LF or NUL, which would make the rest a command of its own",
       "status\rport 2 0", true},
      {"admin", "pw", "reading the outlets' states needs a status command and a state pattern", "", true},
  };
  class TFailures final : public TSessionOutput {
   public:
    void Line(const THost&, std::string_view) override {}
    void Note(const THost&, const std::string&) override {}
    void Problem(const THost&, const std::string& AText) override { fTexts.push_back(AText); }
    std::vector<std::string> fTexts;
  };
  const TestSupport::TListener listener;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fFailure);
    TSessionSettings settings;
    settings.fUser = row.fUser;
    settings.fPassword = row.fPassword;
    settings.fStatusCommand = row.fStatusCommand;
    std::vector<TStep> steps{{"port 1 0", 0}};
    if (row.fStatus) steps.push_back(StatusStep());
    TFailures output;
    const TSessionResult result = RunSession({"switch", "127.0.0.1", listener.Port()}, settings, steps, output);
    EXPECT_EQ(result.fOutcome, TSessionOutcome::soUnsendable);
    EXPECT_EQ(result.fFailure, row.fFailure);
    EXPECT_EQ(output.fTexts, std::vector<std::string>{row.fFailure});
    EXPECT_FALSE(listener.HasPendingConnection(100)) << "it connected";
  }
}

}  // namespace
