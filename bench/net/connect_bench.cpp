// What a dead first address costs a connect to every address of a name
// (RFC 8305): a name whose first address never answers (a listener whose
// backlog is full drops every SYN) and whose second serves, beside a name
// with only the good address, the two alternating round by round. The
// difference of the medians should be the 250 ms head start the dead address
// gets, and at most 0.5 s. Not a test: wall times drift here.
//
// Run as root inside a network namespace of its own (the names come from a
// private /etc/hosts in a mount namespace of the bench's thread):
//   unshare -n bash -c 'ip link set lo up && build/release/bench/net/connect_bench'   # [rounds], default 21

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "IdAddressRace.h"
#include "IdTCPClient.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"

namespace {

using TClock = std::chrono::steady_clock;

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

/// One connect to AName through every address, to its end; milliseconds.
double TimedConnect(const std::u16string& AName, std::uint16_t APort, const TestSupport::TListener& AServing) {
  TIdTCPClientCustom Client;
  Client.SetIPVersion(Id_IPvEither);
  Client.SetEveryAddress(true);
  Client.SetConnectTimeout(10000);  // plugboard-ctl's default --timeout
  Client.SetHost(AName);
  Client.SetPort(APort);
  const auto Start = TClock::now();
  Client.Connect();
  const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
  if (!AServing.TryAccept(10000).Valid()) {
    std::fprintf(stderr, "connect_bench: the serving address saw no connection\n");
    std::exit(1);
  }
  Client.Disconnect();
  return Ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int Rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  if (Rounds < 1) {
    std::fprintf(stderr, "usage: connect_bench [rounds]\n");
    return 2;
  }
  try {
    const TestSupport::TPrivateHosts Hosts(
        "127.0.0.2 dead-first.test\n127.0.0.3 dead-first.test\n"
        "127.0.0.2 only-2.test\n127.0.0.3 only-3.test\n");
    // Roles follow the resolver's order: its first address is the dead one.
    const std::vector<std::string> Order = TestSupport::ResolverOrder("dead-first.test", AF_UNSPEC);
    if (Order.size() != 2) {
      std::fprintf(stderr, "connect_bench: dead-first.test does not resolve to two addresses\n");
      return 1;
    }
    const TestSupport::TListener Serving(Order[1].c_str());
    const TestSupport::TSilentListener Dead(Order[0].c_str(), Serving.Port());
    const std::u16string Good = Order[1] == "127.0.0.2" ? u"only-2.test" : u"only-3.test";

    std::vector<double> WithDead, OnlyGood;
    TimedConnect(Good, Serving.Port(), Serving);  // warm-up
    for (int Round = 0; Round < Rounds; ++Round) {
      if (Round % 2 == 0) {
        WithDead.push_back(TimedConnect(u"dead-first.test", Serving.Port(), Serving));
        OnlyGood.push_back(TimedConnect(Good, Serving.Port(), Serving));
      } else {
        OnlyGood.push_back(TimedConnect(Good, Serving.Port(), Serving));
        WithDead.push_back(TimedConnect(u"dead-first.test", Serving.Port(), Serving));
      }
    }
    const double Dead_ = Median(WithDead);
    const double Only = Median(OnlyGood);
    const double Difference = Dead_ - Only;
    const double TargetMs = 500;
    std::printf("connect to every address of a name: medians of %d rounds, side by side\n\n", Rounds);
    std::printf("first address never answers, second serves  %8.2f ms   only the good address  %8.2f ms   "
                "difference %7.2f ms (head start %lld ms; target <= %.0f ms) %s\n",
                Dead_, Only, Difference, static_cast<long long>(cAttemptDelay.count()), TargetMs,
                Difference <= TargetMs ? "met" : "NOT MET");
    std::printf("slowest with the dead address: %.2f ms\n", *std::max_element(WithDead.begin(), WithDead.end()));
    return 0;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "connect_bench: %s\n", E.what());
    return 1;
  }
}
