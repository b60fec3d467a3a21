// The Telnet client over the address settings the tools use: IPv6, every
// address of a host, and the hook told of each attempt.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "ReaderFixture.h"

namespace {

class TelnetAddresses : public ReaderFixture {
 protected:
  void SetUp() override {
    try {
      fSix.emplace("::1");
    } catch (const std::exception& e) {
      GTEST_SKIP() << "::1 cannot be bound here (IPv6 is off): " << e.what();
    }
    fClient.SetIPVersion(Id_IPvEither);
    fClient.SetEveryAddress(true);
    fClient.SetConnectTimeout(TestSupport::cPatienceMs);
    fClient.SetOnConnectNote([this](const TIdConnectNote& ANote) {
      EXPECT_EQ(std::this_thread::get_id(), fTestThread) << "the hook runs on the thread that connects";
      fNotes += ANote.Text() + "\n";
    });
  }

  std::optional<TestSupport::TListener> fSix;
  std::thread::id fTestThread = std::this_thread::get_id();
  std::string fNotes;
};

TEST_F(TelnetAddresses, ConnectsOverIPv6AndBackToIPv4WithTheReaderAtWork) {
  fClient.SetHost(u"::1");
  fClient.SetPort(fSix->Port());
  fClient.Connect();
  fPeer = fSix->Accept();
  ASSERT_TRUE(fPeer.Valid());
  const std::string Six = "[::1]:" + std::to_string(fSix->Port());
  EXPECT_EQ(fNotes, "trying " + Six + "\nconnected to " + Six + "\n");
  // A negotiation is answered and the text delivered, as on IPv4.
  fPeer.Send("\xFF\xFD\x18" "hello\r\n");
  EXPECT_EQ(ReceiveServing(3), "\xFF\xFB\x18");
  ASSERT_TRUE(ServeUntil([&] { return Joined() == u"hello\r\n"; })) << fNotes;

  // The next connection, to an IPv4 literal under the same settings.
  fClient.Disconnect();
  EXPECT_TRUE(fPeer.SeesEndOfStream());
  fNotes.clear();
  fClient.SetHost(u"127.0.0.1");
  fClient.SetPort(fListener.Port());
  ConnectAndAccept();
  const std::string Four = "127.0.0.1:" + std::to_string(fListener.Port());
  EXPECT_EQ(fNotes, "trying " + Four + "\nconnected to " + Four + "\n");
  fPeer.Send("again\r\n");
  ASSERT_TRUE(ServeUntil([&] { return Joined() == u"hello\r\nagain\r\n"; }));
  fClient.Disconnect();
  EXPECT_TRUE(fPeer.SeesEndOfStream());
}

}  // namespace
