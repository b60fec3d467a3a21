// One connection end to end without a socket: negotiation, greeting, echo, commands.

#include <gtest/gtest.h>

#include <string>

#include "SimSession.h"
#include "TelnetOctets.h"

namespace SwitchSim {
namespace {

using TestSupport::Octets;

const TCredentials cCredentials{"admin", "s3cret"};

class Session : public testing::Test {
 protected:
  TOutlets fOutlets{};
  TSimSession fSession{fOutlets, cCredentials};

  std::string Send(const std::string& AOctets) {
    fSession.Receive(AOctets);
    return fSession.TakeOutput();
  }
};

TEST_F(Session, ConnectSendsRequestsThenGreeting) {
  fSession.Start();
  EXPECT_EQ(fSession.TakeOutput(), Octets({255, 251, 1, 255, 253, 24}) + std::string(TSimSession::cGreeting));
}

TEST_F(Session, TerminalTypeIsAskedForAndLogged) {
  fSession.Start();
  fSession.TakeOutput();
  EXPECT_EQ(Send(Octets({255, 251, 24})), Octets({255, 250, 24, 1, 255, 240}));
  EXPECT_EQ(Send(TestSupport::cDumbAnswer), "");
  EXPECT_EQ(fSession.TakeLog(), std::vector<std::string>{"terminal type dumb"});
}

TEST_F(Session, NegotiationRepliesNeverLoop) {
  // The switch answers only what changes an option; acknowledgements and refusals
  // of options that are off get no reply, so a peer that answers everything stops.
  struct TRow { std::string fIn, fOut; };
  const TRow rows[] = {
      {Octets({255, 253, 1}), ""},                                   // DO ECHO acknowledges our WILL
      {Octets({255, 253, 1}), ""},                                   // a repeat
      {Octets({255, 251, 24}), Octets({255, 250, 24, 1, 255, 240})},  // WILL TTYPE: ask for it
      {Octets({255, 251, 24}), ""},                                  // a repeat
      {Octets({255, 251, 3}), Octets({255, 254, 3})},                 // other offers refused
      {Octets({255, 252, 3}), ""},                                   // their WONT: already off
      {Octets({255, 253, 31}), Octets({255, 252, 31})},               // other requests refused
      {Octets({255, 254, 31}), ""},
      {Octets({255, 254, 1}), Octets({255, 252, 1})},                 // DONT ECHO turns it off
      {Octets({255, 254, 1}), ""},
      {Octets({255, 253, 1}), Octets({255, 251, 1})},                 // and DO turns it on again
      {Octets({255, 252, 24}), Octets({255, 254, 24})},
  };
  fSession.Start();
  fSession.TakeOutput();
  for (const TRow& row : rows) {
    EXPECT_EQ(Send(row.fIn), row.fOut) << testing::PrintToString(row.fIn);
  }
}

TEST_F(Session, PanelStyleLoginBeforeNegotiationRepliesWorks) {
  // The panel sends its login line before it answers the switch's requests.
  fSession.Start();
  fSession.TakeOutput();
  EXPECT_EQ(Send("login admin s3cret\r\n" + Octets({255, 253, 1, 255, 251, 24})),
            "Login OK.\r\n" + Octets({255, 250, 24, 1, 255, 240}));
  EXPECT_EQ(Send("port 3 1\r\n"), "port 3 1\r\nPort 3 ON\r\n");  // echoed now that DO ECHO came
  EXPECT_EQ(fOutlets, (TOutlets{false, false, true, false}));
}

TEST_F(Session, EchoHidesThePassword) {
  fSession.Start();
  Send(Octets({255, 253, 1}));
  const std::string out = Send("login admin s3cret\r\n");
  EXPECT_EQ(out, "login admin ******\r\nLogin OK.\r\n");
  for (const auto& line : fSession.TakeLog()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(Session, TelnetCommandsInsideALineAreStripped) {
  Send("login admin s3" + Octets({255, 241}) + "cret\r\n");
  EXPECT_EQ(Send("po" + Octets({255, 251, 5}) + "rt 1 1\r\n"), Octets({255, 254, 5}) + "Port 1 ON\r\n");
}

TEST_F(Session, DataOctet255InARepliedLineIsDoubled) {
  EXPECT_EQ(TelnetData(Octets({'a', 255, 'b'})), Octets({'a', 255, 255, 'b'}));
}

TEST_F(Session, QuitIgnoresWhatFollows) {
  EXPECT_EQ(Send("quit\r\nlogin admin s3cret\r\nport 1 1\r\n"), "Bye.\r\n");
  EXPECT_TRUE(fSession.Quit());
  EXPECT_EQ(fOutlets, TOutlets{});
}

// The switch closes after the refusal's reply: the right password sent
// behind it on the same connection is not read.
TEST_F(Session, ARefusedLoginEndsTheSession) {
  EXPECT_EQ(Send("login admin wrong\r\nlogin admin s3cret\r\nport 1 1\r\n"),
            "Error: login failed: wrong user name or password.\r\n");
  EXPECT_TRUE(fSession.Quit());
  EXPECT_FALSE(fSession.LoggedIn());
  EXPECT_EQ(fOutlets, TOutlets{});
}

TEST_F(Session, OutletsAreSharedBetweenSessions) {
  TSimSession other(fOutlets, cCredentials);
  Send("login admin s3cret\r\nport 2 1\r\n");
  other.Receive("login admin s3cret\r\nstatus\r\n");
  EXPECT_NE(other.TakeOutput().find("Port 2: ON\r\n"), std::string::npos);
}

}  // namespace
}  // namespace SwitchSim
