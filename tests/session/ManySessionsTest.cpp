// A room of switches on one loop: 1024 sessions at once in this one thread,
// one of them held up in its name lookup (its name server never answers) and
// one at a switch that never reads. The others are served meanwhile, each
// ends as it should, and no descriptor is left open.

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "PowerSteps.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"
#include "SimulatedSwitch.h"
#include "SwitchSession.h"

namespace {

using namespace PlugboardEngine;
using namespace PlugboardSession;
using namespace TestSupport;
using namespace std::chrono_literals;

constexpr int cAddresses = 64;
constexpr int cPortsEach = 16;  // 64 x 16 = 1024 switches, less the two below
constexpr std::uint16_t cFirstPort = 41000;
constexpr const char* cPassword = "r00m-0f-sw1tches";

class TQuietOutput final : public TSessionOutput {
 public:
  void Line(const THost&, std::string_view) override {}
  void Note(const THost&, const std::string&) override {}
  void Problem(const THost&, const std::string&) override {}
};

int OpenDescriptors() {
  int count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] == '.' ? 0 : 1;
    ::closedir(folder);
  }
  return count;
}

int ThreadsOfThisProcess() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

struct TEnded {
  TSessionResult fResult;
  TClock::duration fAfter{};
};

TTask<void> RunAndTime(TEngine& AEngine, const TSessionJob& AJob, const TSessionSettings& ASettings,
                       TSessionOutput& AOutput, TTime AStart, TEnded& AEnded, std::size_t& ARunning) {
  AEnded.fResult = co_await SessionTask(AEngine, AJob.fHost, ASettings, AJob.fSteps, AOutput);
  AEnded.fAfter = TClock::now() - AStart;
  --ARunning;
}

TEST(ManySessions, OneLoopServesARoomWhileOneLookupStallsAndOneSwitchNeverReads) {
  PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
  // Each switch takes a descriptor here and two in the simulator.
  rlimit limit{8192, 8192};
  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) GTEST_SKIP() << "cannot raise the descriptor limit to 8192";
  std::optional<TPrivateHosts> hosts;
  PLUGBOARD_USE_PRIVATE_HOSTS(hosts, "127.0.0.1 localhost\n", "nameserver 127.0.0.54\noptions timeout:30 attempts:1\n");
  // A name server that takes the query and never answers.
  TSilentListener silentTcp("127.0.0.54", 53);  // c-ares may try TCP too
  const int silentUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(53);
  server.sin_addr.s_addr = htonl(0x7F000036);  // 127.0.0.54
  ASSERT_EQ(::bind(silentUdp, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);

  std::vector<std::string> args{"--user", "admin"};
  std::vector<TSessionJob> jobs;
  std::vector<TStep> steps;
  AppendPowerSteps({TPowerAction::paOff, {2}}, 0, steps);
  for (int a = 0; a < cAddresses; ++a) {
    const std::string address = "127.0.4." + std::to_string(a + 1);
    for (int p = 0; p < cPortsEach; ++p) {
      if (jobs.size() + 2 == static_cast<std::size_t>(cAddresses * cPortsEach)) break;
      const auto port = static_cast<std::uint16_t>(cFirstPort + p);
      args.insert(args.end(), {"--listen", address + ":" + std::to_string(port)});
      jobs.push_back({{address + ":" + std::to_string(port), address, port}, steps});
    }
  }
  TSimulatedSwitch simulator;
  ASSERT_EQ(simulator.Start(args, {std::string("PLUGBOARD_SWITCH_PASSWORD=") + cPassword}), "");
  TListener neverReads("127.0.0.90", 0, 16, 2048);  // accepts in the kernel only: never reads a line
  jobs.push_back({{"never-reads", "127.0.0.90", neverReads.Port()}, steps});
  jobs.push_back({{"stalled", "stall.test", 1234}, steps});
  const std::size_t simulated = jobs.size() - 2;

  TSessionSettings settings;
  settings.fUser = "admin";
  settings.fPassword = cPassword;
  settings.fSettleMs = 100;
  settings.fTimeoutMs = 8000;  // the stalled lookup's limit too

  const int descriptorsBefore = OpenDescriptors();
  int threadsDuring = -1;
  {
    TEngine engine;
    TQuietOutput output;
    std::vector<TEnded> ended(jobs.size());
    std::size_t running = jobs.size();
    const TTime start = TClock::now();
    for (std::size_t i = 0; i < jobs.size(); ++i) Spawn(RunAndTime(engine, jobs[i], settings, output, start, ended[i], running));
    engine.fLoop.At(start + 1s, [&] { threadsDuring = ThreadsOfThisProcess(); });
    engine.fLoop.Run([&] { return running == 0; });

    const TEnded& stalled = ended.back();
    // Ended by its time limit, or by the resolver giving up on its silent
    // server first (c-ares 1.34 does after about 5 s, as the system's resolver may).
    EXPECT_EQ(stalled.fResult.fOutcome, TSessionOutcome::soUnreachable) << stalled.fResult.fFailure;
    if (stalled.fResult.fTimedOut) {
      EXPECT_GE(stalled.fAfter, 8s);
    } else {
      EXPECT_EQ(stalled.fResult.fFailure, "Socket Error # 11001 Host not found.");
    }
    const TEnded& silent = ended[simulated];
    EXPECT_EQ(silent.fResult.fOutcome, TSessionOutcome::soDone) << silent.fResult.fFailure;
    std::size_t done = 0;
    TClock::duration last{};
    for (std::size_t i = 0; i < simulated; ++i) {
      done += ended[i].fResult.fOutcome == TSessionOutcome::soDone ? 1 : 0;
      last = std::max(last, ended[i].fAfter);
    }
    EXPECT_EQ(done, simulated);
    // Served while the stalled one waited, not after it.
    EXPECT_LT(last, stalled.fAfter) << std::chrono::duration_cast<std::chrono::milliseconds>(last).count() << " ms";
  }
  EXPECT_GE(threadsDuring, 1);
  EXPECT_LE(threadsDuring, 2);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  // Every simulated switch got its login and its line.
  const std::vector<std::string> commands = simulator.Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "port 2 0"), static_cast<long>(simulated));
  ::close(silentUdp);
}

}  // namespace
