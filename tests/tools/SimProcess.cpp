#include "SimProcess.h"

#include "Patience.h"

namespace SwitchSimTest {

void TSimProcess::Start(const std::vector<std::string>& AArgs, const std::vector<std::string>& AEnv) {
  std::vector<std::string> argv{SWITCHSIM_PATH};
  argv.insert(argv.end(), AArgs.begin(), AArgs.end());
  // A password in the test's own environment must not leak into a run that sets none.
  std::vector<std::string> env{"PLUGBOARD_SWITCH_PASSWORD"};
  env.insert(env.end(), AEnv.begin(), AEnv.end());
  fChild.Start(argv, env);
}

bool TTestClient::Connect(const std::string& AAddress, std::uint16_t APort) {
  fPeer = TestSupport::Connect(AAddress.c_str(), APort);
  return fPeer.Valid();
}

bool TTestClient::ReadUntil(std::string_view AText) {
  return TestSupport::WaitUntil([&] {
    fReceived += fPeer.Receive(1, 50);
    return fReceived.find(AText) != std::string::npos;
  });
}

bool TTestClient::ReadUntilClosed() {
  bool ended = false;
  fReceived += fPeer.ReceiveToEnd(ended);
  return ended;
}

}  // namespace SwitchSimTest
