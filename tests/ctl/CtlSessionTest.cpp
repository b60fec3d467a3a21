// One switch's session in-process, against loopback peers that script the
// switch's side: what goes on the wire in which order, and how each way a
// connection can end is reported. ThreadSanitizer runs this too: the session's
// thread, its reader and the other sessions' threads meet here.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FixedHostLookup.h"
#include "CtlSession.h"
#include "IdThread.h"
#include "LoopbackPeer.h"

namespace {

using namespace PlugboardCtl;
using namespace TestSupport;

class TRecordingOutput final : public TCtlOutput {
 public:
  void Text(const THost&, std::string_view AOctets) override {
    std::lock_guard guard(fLock);
    fText.append(AOctets);
  }
  void EndOfText(const THost&) override {
    std::lock_guard guard(fLock);
    ++fEnds;
  }
  void Failure(const THost&, const std::string& AText) override {
    std::lock_guard guard(fLock);
    fFailures.push_back(AText);
  }
  std::mutex fLock;
  std::string fText;
  std::vector<std::string> fFailures;
  int fEnds = 0;
};

const std::string cIacDoTtype = Octets({255, 253, 24});
const std::string cIacWillEcho = Octets({255, 251, 1});
constexpr const char* cLogin = "login admin pa ss\r\n";

/// What the peer receives until ALines whole lines have come (or the stream
/// ended, or no octet came within the patience).
std::string ReceiveLines(const TPeer& APeer, std::size_t ALines) {
  std::string got;
  while (static_cast<std::size_t>(std::count(got.begin(), got.end(), '\n')) < ALines) {
    const std::string more = APeer.Receive(1);
    if (more.empty()) break;
    got += more;
  }
  return got;
}

TSessionSettings Settings(int ASettleMs = 100, int ATimeoutMs = 5000) {
  return {"admin", "pa ss", ATimeoutMs, ASettleMs};
}

std::vector<TStep> Steps(const std::string& AAction, int AOffMs = 0) {
  std::vector<TStep> steps;
  EXPECT_TRUE(ActionSteps(AAction, AOffMs, steps));
  return steps;
}

// The switch greets with negotiations the moment it accepts: the reader gets
// them before the login line can be out, and its hand-over must wait for it.
TEST(CtlSession, LoginLineFirstThenTheNegotiationIsAnswered) {
  TListener listener;
  std::string received;
  std::thread sw([&] {
    TPeer peer = listener.Accept();
    peer.Send(cIacDoTtype + cIacWillEcho + "Welcome\r\n");
    bool ended = false;
    received = peer.ReceiveToEnd(ended);
  });
  TRecordingOutput output;
  const TSessionResult result = RunSession({"sw", "127.0.0.1", listener.Port()}, Settings(), Steps("on 1"), output);
  sw.join();
  EXPECT_EQ(result.fCode, ecOk) << result.fFailure;
  ASSERT_GE(received.size(), std::string(cLogin).size());
  EXPECT_EQ(received.substr(0, std::string(cLogin).size()), cLogin) << Hex(received);
  EXPECT_NE(received.find("port 1 1\r\n"), std::string::npos);
  EXPECT_NE(received.find(Octets({255, 251, 24})), std::string::npos) << "WILL TERMINAL-TYPE: " << Hex(received);
  EXPECT_NE(received.find(Octets({255, 253, 1})), std::string::npos) << "DO ECHO: " << Hex(received);
  EXPECT_EQ(output.fText, "Welcome\r\n");
  EXPECT_TRUE(output.fFailures.empty());
  EXPECT_EQ(output.fEnds, 1);
}

// How each end of the connection is reported: a close once every line is out
// is a note, not a failure; before that it is a lost connection.
TEST(CtlSession, EndsOfTheConnection) {
  struct TRow {
    const char* fName;
    std::string fAction;
    std::function<void(TPeer&)> fSwitch;  // after the login line
    TExitCode fCode;
    const char* fReport;  // the one failure line, "" for none
    const char* fText;
  };
  const TRow rows[] = {
      {"quiet switch", "off 2",
       [](TPeer& APeer) {
         APeer.Send("Port 2 OFF\r\n");
         bool ended;
         APeer.ReceiveToEnd(ended);
       },
       ecOk, "", "Port 2 OFF\r\n"},
      {"closes after the last line", "on 3",
       [](TPeer& APeer) {
         APeer.Send("bye\r\n");
         APeer.Close();
       },
       ecOk, "Connection Closed Gracefully.", "bye\r\n"},
      {"closes during the cycle's wait", "cycle 1",
       [](TPeer& APeer) {
         APeer.Close();
       },
       ecLost, "Connection Closed Gracefully.", ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fName);
    TListener listener;
    std::thread sw([&] {
      TPeer peer = listener.Accept();
      // The login line and the first line of the action.
      const std::string got = ReceiveLines(peer, 2);
      EXPECT_EQ(got.substr(0, std::string(cLogin).size()), cLogin);
      row.fSwitch(peer);
    });
    TRecordingOutput output;
    const TSessionResult result =
        RunSession({"sw", "127.0.0.1", listener.Port()}, Settings(300), Steps(row.fAction, 500), output);
    sw.join();
    EXPECT_EQ(result.fCode, row.fCode);
    if (*row.fReport == '\0') {
      EXPECT_TRUE(output.fFailures.empty()) << output.fFailures.front();
    } else {
      EXPECT_EQ(output.fFailures, std::vector<std::string>{row.fReport});
    }
    EXPECT_EQ(output.fText, row.fText);
    EXPECT_EQ(result.fFailure, row.fCode == ecOk ? "" : row.fReport);
  }
}

TEST(CtlSession, UnreachableSwitches) {
  const TestSupport::TFixedHostLookup names;  // no name server is asked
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
    const TSessionResult result = RunSession({"sw", row.fHost, row.fPort}, Settings(100, 300), Steps("on 1"), output);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(result.fCode, ecUnreachable);
    EXPECT_EQ(result.fFailure, row.fFailure);
    EXPECT_EQ(output.fFailures, std::vector<std::string>{row.fFailure});
  }
}

// Several switches at once through one output, as the command runs them:
// every line whole and under its own switch's name, no reader left behind.
TEST(CtlSession, ParallelSessionsShareTheOutput) {
  constexpr int cSwitches = 6;
  const int baseline = TIdThread::LiveThreads();
  const int out = ::memfd_create("out", MFD_CLOEXEC);
  std::vector<std::unique_ptr<TListener>> listeners;
  std::vector<THost> hosts;
  for (int i = 0; i < cSwitches; ++i) {
    listeners.push_back(std::make_unique<TListener>());
    hosts.push_back({"sw" + std::to_string(i), "127.0.0.1", listeners.back()->Port()});
  }
  std::vector<std::thread> switches;
  for (int i = 0; i < cSwitches; ++i) {
    switches.emplace_back([&, i] {
      TPeer peer = listeners[static_cast<std::size_t>(i)]->Accept();
      peer.Send(cIacDoTtype + "Hello from ");
      ReceiveLines(peer, 1);
      peer.Send("sw" + std::to_string(i) + "\r\nPort 4 ");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      peer.Send("ON\r\n");
      bool ended;
      peer.ReceiveToEnd(ended);
    });
  }
  {
    TConsoleOutput output(true, out, -1);
    std::vector<std::thread> sessions;
    std::vector<TExitCode> codes(cSwitches, ecLost);
    for (int i = 0; i < cSwitches; ++i) {
      sessions.emplace_back([&, i] {
        codes[static_cast<std::size_t>(i)] = RunSession(hosts[static_cast<std::size_t>(i)], Settings(), Steps("on 4"), output).fCode;
      });
    }
    for (auto& session : sessions) session.join();
    for (auto& sw : switches) sw.join();
    EXPECT_EQ(codes, std::vector<TExitCode>(cSwitches, ecOk));
  }
  std::string text(65536, '\0');
  text.resize(static_cast<std::size_t>(::pread(out, text.data(), text.size(), 0)));
  ::close(out);
  for (int i = 0; i < cSwitches; ++i) {
    const std::string name = "sw" + std::to_string(i);
    EXPECT_NE(text.find(name + ": Hello from " + name + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(name + ": Port 4 ON\r\n"), std::string::npos) << text;
  }
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 * cSwitches) << text;
  EXPECT_EQ(TIdThread::LiveThreads(), baseline);
}

}  // namespace
