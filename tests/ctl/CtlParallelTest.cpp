// Several switches at once, as plugboard-ctl runs them: every session on the
// one loop of the calling thread, one console output. ThreadSanitizer runs
// this too: the switches' threads of the test meet the loop on the sockets only.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CtlConsoleOutput.h"
#include "CtlOptions.h"
#include "PowerSteps.h"
#include "LoopbackPeer.h"
#include "SwitchSession.h"

namespace {

using namespace PlugboardCtl;
using namespace PlugboardSession;
using namespace TestSupport;

const std::string cIacDoTtype = Octets({255, 253, 24});

TSessionSettings Settings() {
  TSessionSettings settings;
  settings.fUser = "admin";
  settings.fPassword = "pa ss";
  settings.fTimeoutMs = 5000;
  settings.fSettleMs = 100;
  return settings;
}

std::vector<TStep> Steps(const TPowerCommand& ACommand) {
  std::vector<TStep> steps;
  AppendPowerSteps(ACommand, 0, steps);
  return steps;
}

// Every session's text reaches the output on the thread that runs the loop.
class TThreadCheckingOutput final : public TSessionOutput {
 public:
  explicit TThreadCheckingOutput(TSessionOutput& AOutput) : fOutput(AOutput) {}
  void Line(const THost& AHost, std::string_view ALine) override {
    Check();
    fOutput.Line(AHost, ALine);
  }
  void Note(const THost& AHost, const std::string& AText) override {
    Check();
    fOutput.Note(AHost, AText);
  }
  void Problem(const THost& AHost, const std::string& AText) override {
    Check();
    fOutput.Problem(AHost, AText);
  }
  int fElsewhere = 0;

 private:
  void Check() { fElsewhere += std::this_thread::get_id() == fLoopThread ? 0 : 1; }
  TSessionOutput& fOutput;
  std::thread::id fLoopThread = std::this_thread::get_id();
};

// Several switches at once through one output and one set of settings (every
// session matching with the patterns compiled once), as the command runs them:
// every line whole and under its own switch's name, each confirmed, all on
// the loop's one thread.
TEST(CtlParallel, SessionsShareTheOutput) {
  constexpr int cSwitches = 6;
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
      peer.ReceiveLines(1);
      peer.Send("sw" + std::to_string(i) + "\r\nPort 4 ");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      peer.Send("ON\r\n");
      bool ended;
      peer.ReceiveToEnd(ended);
    });
  }
  TSessionSettings settings = Settings();
  TStateGrammar::TFault fault;
  ASSERT_TRUE(TStateGrammar::Compile(cSimulatorStatePattern, cOnWord, cOffWord, settings.fStates, fault)) << fault.fText;
  {
    TConsoleOutput console(true, out, -1);
    TThreadCheckingOutput output(console);
    std::vector<TSessionJob> jobs;
    for (const THost& host : hosts) jobs.push_back({host, Steps({TPowerAction::paOn, {4}})});
    PlugboardEngine::TEngine engine;
    std::vector<TSessionOutcome> outcomes;
    for (const TSessionResult& result : RunSessions(engine, jobs, settings, output)) outcomes.push_back(result.fOutcome);
    for (auto& sw : switches) sw.join();
    EXPECT_EQ(outcomes, std::vector<TSessionOutcome>(cSwitches, TSessionOutcome::soDone));
    EXPECT_EQ(output.fElsewhere, 0);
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
}

}  // namespace
