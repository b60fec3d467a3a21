// Several switches at once, as plugboard-ctl runs them: one session thread per
// switch, one console output. ThreadSanitizer runs this too: the sessions'
// threads, their readers and the shared output meet here.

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
#include "IdThread.h"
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

// Several switches at once through one output and one set of settings (each
// session thread matching with patterns compiled for it), as the command runs them:
// every line whole and under its own switch's name, each confirmed, no
// reader left behind.
TEST(CtlParallel, SessionsShareTheOutput) {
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
    TConsoleOutput output(true, out, -1);
    std::vector<std::thread> sessions;
    std::vector<TSessionOutcome> outcomes(cSwitches, TSessionOutcome::soLost);
    for (int i = 0; i < cSwitches; ++i) {
      sessions.emplace_back([&, i] {
        outcomes[static_cast<std::size_t>(i)] =
            RunSession(hosts[static_cast<std::size_t>(i)], settings, Steps({TPowerAction::paOn, {4}}), output).fOutcome;
      });
    }
    for (auto& session : sessions) session.join();
    for (auto& sw : switches) sw.join();
    EXPECT_EQ(outcomes, std::vector<TSessionOutcome>(cSwitches, TSessionOutcome::soDone));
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
