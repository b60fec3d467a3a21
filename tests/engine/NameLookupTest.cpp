// Names looked up on the loop: the hosts file, literals, and a name server
// that never answers, which holds up its own lookup only, until that
// lookup's time or the loop's stop.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Engine.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"
#include "SocketError.h"

namespace {

using namespace PlugboardEngine;
using namespace TestSupport;
using namespace std::chrono_literals;

// A name server on this network namespace's loopback that takes every query
// and never answers.
class TSilentNameServer {
 public:
  // Binds UDP port 53, where a resolver sends the queries for a "nameserver" line. Nothing reads
  // the socket, so a query is accepted by the kernel and then waits; with no socket bound there,
  // the sender could get a port-unreachable error at once instead of silence.
  explicit TSilentNameServer(const char* AAddress) {
    fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    ::inet_pton(AF_INET, AAddress, &addr.sin_addr);
    // A constructor has no result to return, so the outcome is kept for SetUp to assert through
    // Bound().
    fBound = ::bind(fFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~TSilentNameServer() { ::close(fFd); }
  bool Bound() const { return fBound; }

 private:
  int fFd = -1;
  bool fBound = false;
};

// Belongs to the test and is filled by Find through a reference, so it must outlive the loop's
// run.
struct TFound {
  TLookupResult fResult;
  TClock::duration fTook{};
  bool fDone = false;
};

std::vector<std::string> Texts(const std::vector<TIdAddress>& AAddresses) {
  std::vector<std::string> texts;
  for (const TIdAddress& address : AAddresses) texts.push_back(address.Text());
  return texts;
}

// AHost is taken by value so that the coroutine's frame owns the name: the temporary made from a
// literal at the call is gone once the Spawn statement ends.
TTask<void> Find(TEngine& AEngine, std::string AHost, TIdIPVersion AVersion, TTime AUntil, TFound& AFound) {
  const TTime start = TClock::now();
  AFound.fResult = co_await AEngine.fLookup.Lookup(std::move(AHost), AVersion, 1234, AUntil);
  AFound.fTook = TClock::now() - start;
  // Set last, because the tests' Run conditions read it as the sign that the result and the time
  // are filled in.
  AFound.fDone = true;
}

class NameLookup : public testing::Test {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    // With one attempt of 30 s, the resolver's own limit lies far beyond the tests' bounds of 5 s
    // and 2 s, so a stalled lookup that ends within them was ended by its own time or by the stop.
    PLUGBOARD_USE_PRIVATE_HOSTS(fHosts,
                                "127.0.0.1 localhost\n"
                                "127.0.0.2 two.test\n"
                                "127.0.0.3 two.test\n"
                                "::1 six.test\n",
                                "nameserver 127.0.0.53\noptions timeout:30 attempts:1\n");
    // The server is a member, bound before SetUp runs, so its result is checked only after the
    // skip above.
    ASSERT_TRUE(fServer.Bound());
  }
  void TearDown() override { fHosts.reset(); }

  std::optional<TPrivateHosts> fHosts;
  TSilentNameServer fServer{"127.0.0.53"};
};

TEST_F(NameLookup, TheHostsFileAndLiteralsAnswerAtOnce) {
  TEngine engine;
  TFound two, six, literal, other;
  Spawn(Find(engine, "two.test", Id_IPvEither, cNever, two));
  Spawn(Find(engine, "six.test", Id_IPv6, cNever, six));
  Spawn(Find(engine, "192.0.2.7", Id_IPvEither, cNever, literal));
  // An IPv6 literal asked for as IPv4 gives an error, not an address of the other family.
  Spawn(Find(engine, "::1", Id_IPv4, cNever, other));
  engine.fLoop.Run([&] { return two.fDone && six.fDone && literal.fDone && other.fDone; });
  EXPECT_EQ(Texts(two.fResult.fAddresses), (std::vector<std::string>{"127.0.0.2:1234", "127.0.0.3:1234"}));
  EXPECT_EQ(Texts(six.fResult.fAddresses), std::vector<std::string>{"[::1]:1234"});
  EXPECT_EQ(Texts(literal.fResult.fAddresses), std::vector<std::string>{"192.0.2.7:1234"});
  EXPECT_EQ(other.fResult.fError, IdSocketError::WSAHOST_NOT_FOUND);
  for (const TFound* found : {&two, &six, &literal}) EXPECT_EQ(found->fResult.fError, 0);
}

// One host's name server never answers: the others of the same loop are
// served meanwhile, and the silent one ends at its own time, as timed out.
TEST_F(NameLookup, ASilentNameServerHoldsUpOnlyItsOwnLookup) {
  TEngine engine;
  TFound stalled, served, literal;
  Spawn(Find(engine, "stall.test", Id_IPvEither, TClock::now() + 600ms, stalled));
  Spawn(Find(engine, "two.test", Id_IPvEither, cNever, served));
  Spawn(Find(engine, "127.0.0.9", Id_IPvEither, cNever, literal));
  // Returns while the stalled lookup is still pending; the second Run below takes the same loop on
  // until it ends.
  engine.fLoop.Run([&] { return served.fDone && literal.fDone; });
  EXPECT_FALSE(stalled.fDone);
  EXPECT_EQ(served.fResult.fAddresses.size(), 2u);
  // Half of the stalled lookup's 600 ms: a lookup served only after that one ended would exceed
  // it.
  EXPECT_LT(served.fTook, 300ms);
  engine.fLoop.Run([&] { return stalled.fDone; });
  EXPECT_TRUE(stalled.fResult.fTimedOut);
  EXPECT_EQ(stalled.fResult.fError, IdSocketError::WSAETIMEDOUT);
  EXPECT_GE(stalled.fTook, 600ms);
  EXPECT_LT(stalled.fTook, 5s);
}

TEST_F(NameLookup, AStopEndsALookupAtOnce) {
  TEngine engine;
  TFound stalled;
  Spawn(Find(engine, "stall.test", Id_IPvEither, cNever, stalled));
  engine.fLoop.At(TClock::now() + 100ms, [&] { engine.fLoop.Stop(); });
  engine.fLoop.Run([&] { return stalled.fDone; });
  EXPECT_TRUE(stalled.fResult.fStopped);
  EXPECT_LT(stalled.fTook, 2s);
}

}  // namespace
