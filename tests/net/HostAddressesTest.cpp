// The client's way with a host's addresses: IPv4 only, and of a name the
// first IPv4 address the system's resolver gives, nothing else tried. Real
// loopback sockets, and host names from a private /etc/hosts.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <optional>
#include <string>
#include <vector>

#include "IdException.h"
#include "IdTCPClient.h"
#include "LoopbackPeer.h"
#include "PrivateHosts.h"
#include "PrivateNetns.h"

namespace {

using namespace TestSupport;

class HostAddresses : public testing::Test {
 protected:
  /// Connects to AHost:APort; the failure's message, or "" when connected.
  std::string Connect(const std::string& AHost, std::uint16_t APort) {
    fClient.Disconnect();
    fClient.SetHost(std::u16string(AHost.begin(), AHost.end()));
    fClient.SetPort(APort);
    try {
      fClient.Connect();
      return "";
    } catch (const EIdSocketError& E) {
      return E.what();
    }
  }

  TIdTCPClientCustom fClient;
};

TEST_F(HostAddresses, AnIPv6LiteralIsNotFound) {
  EXPECT_EQ(Connect("::1", 1), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(fClient.IOHandler(), nullptr);
}

// From here on the names come from the test's own /etc/hosts.
class HostAddressesOfAName : public HostAddresses {
 protected:
  void SetUp() override {
    PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
    PLUGBOARD_USE_PRIVATE_HOSTS(fHosts,
                                "127.0.0.1 localhost\n"
                                "127.0.0.1 dual.test\n"
                                "::1 dual.test\n"
                                "127.0.0.2 two.test\n"
                                "127.0.0.3 two.test\n");
  }
  void TearDown() override {
    fClient.Disconnect();
    fHosts.reset();
  }

  std::optional<TPrivateHosts> fHosts;
};

TEST_F(HostAddressesOfAName, ANameWithBothFamiliesConnectsOverIPv4) {
  TListener Four("127.0.0.1");
  TListener Six("::1", Four.Port());
  EXPECT_EQ(Connect("dual.test", Four.Port()), "");
  EXPECT_TRUE(Four.Accept().Valid());
  EXPECT_FALSE(Six.HasPendingConnection(50));
}

TEST_F(HostAddressesOfAName, OnlyTheFirstAddressIsTried) {
  const std::vector<std::string> Order = ResolverOrder("two.test", AF_INET);
  ASSERT_EQ(Order.size(), 2u);
  TListener Second(Order[1].c_str());  // nothing listens on the first
  EXPECT_EQ(Connect("two.test", Second.Port()), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_FALSE(Second.HasPendingConnection(50));
  EXPECT_EQ(fClient.IOHandler(), nullptr);
}

}  // namespace
