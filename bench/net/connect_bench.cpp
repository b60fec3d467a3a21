// What a dead first address costs the tools' connect to every address of a
// name (RFC 8305, on their event loop: the name looked up, then ConnectFirst,
// as a session does): a name whose first address never answers (a listener
// whose backlog is full drops every SYN) and whose second serves, beside a
// name with only the good address, the two alternating round by round. The
// difference of the medians should be the 250 ms head start the dead address
// gets, and at most 0.5 s. Not a test: wall times drift here.
//
// Run as root inside a network namespace of its own (the names come from a
// private /etc/hosts in a mount namespace of the bench's thread):
//   unshare -n bash -c 'ip link set lo up && build/release/bench/net/connect_bench'   # [rounds], default 21

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "ConnectRace.h"
#include "Engine.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"
#include "SessionDefaults.h"
#include "SocketError.h"

namespace {

using namespace PlugboardEngine;

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

TTask<void> LookUpAndConnect(TEngine& AEngine, std::string AName, std::uint16_t APort, TConnectResult& AResult,
                             bool& ADone) {
  const TTime until = TClock::now() + std::chrono::milliseconds(PlugboardSession::cTimeoutMs);
  const TLookupResult found = co_await AEngine.fLookup.Lookup(std::move(AName), Id_IPvEither, APort, until);
  if (found.fError != 0) {
    AResult.fError = found.fError;
  } else {
    AResult = co_await ConnectFirst(AEngine.fLoop, found.fAddresses, until, {});
  }
  ADone = true;
}

/// One connect to AName through every address, to its end; milliseconds.
double TimedConnect(TEngine& AEngine, const std::string& AName, std::uint16_t APort,
                    const TestSupport::TListener& AServing) {
  TConnectResult result;
  bool done = false;
  const auto start = TClock::now();
  Spawn(LookUpAndConnect(AEngine, AName, APort, result, done));
  AEngine.fLoop.Run([&] { return done; });
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  if (result.fFd < 0) {
    std::fprintf(stderr, "connect_bench: %s: %s\n", AName.c_str(), IdSocketError::LineMessage(result.fError).c_str());
    std::exit(1);
  }
  if (!AServing.TryAccept(10000).Valid()) {
    std::fprintf(stderr, "connect_bench: the serving address saw no connection\n");
    std::exit(1);
  }
  ::close(result.fFd);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: connect_bench [rounds]\n");
    return 2;
  }
  try {
    // A name in no hosts file goes to a name server that refuses at once.
    const TestSupport::TPrivateHosts hosts(
        "127.0.0.2 dead-first.test\n127.0.0.3 dead-first.test\n"
        "127.0.0.2 only-2.test\n127.0.0.3 only-3.test\n",
        "nameserver 127.0.0.1\n");
    // Roles follow the resolver's order: its first address is the dead one.
    const std::vector<std::string> order = TestSupport::ResolverOrder("dead-first.test", AF_UNSPEC);
    if (order.size() != 2) {
      std::fprintf(stderr, "connect_bench: dead-first.test does not resolve to two addresses\n");
      return 1;
    }
    const TestSupport::TListener serving(order[1].c_str());
    const TestSupport::TSilentListener dead(order[0].c_str(), serving.Port());
    const std::string good = order[1] == "127.0.0.2" ? "only-2.test" : "only-3.test";
    TEngine engine;  // made now: it reads the bench's own files

    std::vector<double> withDead, onlyGood;
    TimedConnect(engine, good, serving.Port(), serving);  // warm-up
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) {
        withDead.push_back(TimedConnect(engine, "dead-first.test", serving.Port(), serving));
        onlyGood.push_back(TimedConnect(engine, good, serving.Port(), serving));
      } else {
        onlyGood.push_back(TimedConnect(engine, good, serving.Port(), serving));
        withDead.push_back(TimedConnect(engine, "dead-first.test", serving.Port(), serving));
      }
    }
    const double deadMedian = Median(withDead);
    const double onlyMedian = Median(onlyGood);
    const double difference = deadMedian - onlyMedian;
    const double targetMs = 500;
    std::printf("connect to every address of a name: medians of %d rounds, side by side\n\n", rounds);
    std::printf("first address never answers, second serves  %8.2f ms   only the good address  %8.2f ms   "
                "difference %7.2f ms (head start %lld ms; target <= %.0f ms) %s\n",
                deadMedian, onlyMedian, difference, static_cast<long long>(cAttemptDelay.count()), targetMs,
                difference <= targetMs ? "met" : "NOT MET");
    std::printf("slowest with the dead address: %.2f ms\n", *std::max_element(withDead.begin(), withDead.end()));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "connect_bench: %s\n", e.what());
    return 1;
  }
}
