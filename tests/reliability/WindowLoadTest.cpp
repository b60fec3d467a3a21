// The window under load: ten thousand outlet presses, and hundreds of
// Login / traffic / close cycles with nothing left behind.

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "FaultPeer.h"
#include "IdTelnetReadThread.h"
#include "ProcessProbe.h"
#include "WindowDriver.h"

namespace {

TEST(WindowLoad, TenThousandPressesReachTheWireWholeAndInOrder) {
  TFaultPeer Peer("127.0.0.45", 1234);
  TFormMain Form;
  Form.show();
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.45", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(Peer.Accept());

  constexpr std::size_t Presses = 10000;
  std::string Expected = "login u p\r\n";
  for (std::size_t Press = 0; Press < Presses; ++Press) {
    QPushButton* Button = OutletButton(Form, Press * 3);  // every button, in a mixed order
    // The first presses go through the mouse, the rest straight to the button.
    if (Press < 64)
      QTest::mouseClick(Button, Qt::LeftButton);
    else
      Button->click();
    Expected += std::string(Outlets[Press * 3 % 8].Line) + "\r\n";
    if (Press % 256 == 0) Peer.Poll();  // keep the socket buffers from filling
  }
  ASSERT_TRUE(Peer.WaitForOctets(Expected.size()));
  EXPECT_TRUE(Boxes.Texts().empty());
  const std::string Received = Peer.Received();
  EXPECT_EQ(Received.size() - 11, Presses * 10);  // exactly 100 000 octets of lines
  EXPECT_TRUE(Received == Expected) << "lines lost, merged or out of order";
  std::size_t Lines = 0;
  for (std::size_t At = Received.find("\r\n"); At != std::string::npos; At = Received.find("\r\n", At + 2)) ++Lines;
  EXPECT_EQ(Lines, Presses + 1);
  Form.IdTelnet1->Disconnect();
  EXPECT_TRUE(Peer.WaitForEnd());
  EXPECT_EQ(Peer.Received().size(), Expected.size());  // nothing more once it ended
}

// Each cycle: Login, a greeting with a negotiation, an outlet line and its
// answer, then an end: the window disconnects on even cycles, the switch
// hangs up on odd ones. Descriptors and threads return to where they were;
// memory stays flat once the first cycles have warmed everything up.
TEST(WindowLoad, FiveHundredLoginTrafficCloseCyclesLeaveNothingBehind) {
  constexpr int Cycles = 500;
  constexpr int WarmUp = 50;
  TFaultPeer Peer("127.0.0.46", 1234);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  TBoxCatcher Boxes;

  std::size_t Descriptors = 0;
  int Threads = 0;
  long Resident = 0;
  for (int Cycle = 0; Cycle < Cycles; ++Cycle) {
    SCOPED_TRACE(Cycle);
    if (Cycle == WarmUp) {
      // After a hang-up the ended reader's thread is only joined by the next
      // Login or Disconnect: join it now so that the count holds no thread
      // that is about to go anyway.
      Form.IdTelnet1->Disconnect();
      Descriptors = WindowDescriptors();
      Threads = OwnThreads();
      Resident = ResidentKiB();
    }
    Tap.Joined.clear();
    Login(Form, "127.0.0.46", QStringLiteral("admin"), QStringLiteral("pw"));
    ASSERT_TRUE(Peer.Accept());
    const std::string Greeting = "Switch " + std::to_string(Cycle) + "\r\n";
    ASSERT_TRUE(Peer.Send(Greeting + "\xFF\xFD\x18"));
    const std::string LoginLine = "login admin pw\r\n";
    const std::string Line = std::string(Outlets[Cycle % 8].Line) + "\r\n";
    ASSERT_TRUE(PumpUntil([&] {
      Peer.Poll();
      return Peer.Received().size() >= LoginLine.size() + 3;
    }));
    ASSERT_EQ(Peer.Received(), LoginLine + "\xFF\xFB\x18");
    OutletButton(Form, Cycle)->click();
    ASSERT_TRUE(Peer.WaitForOctets(LoginLine.size() + 3 + Line.size()));
    ASSERT_TRUE(Peer.Send("OK\r\n"));
    const std::u16string Shown = QString::fromStdString(Greeting + "OK\r\n").toStdU16String();
    ASSERT_TRUE(PumpUntil([&] { return Tap.Joined == Shown; })) << QString::fromStdU16String(Tap.Joined).toStdString();

    if (Cycle % 2 == 0) {
      Form.IdTelnet1->Disconnect();
      ASSERT_TRUE(Peer.WaitForEnd());
      Peer.Close();
    } else {
      Peer.Close();
      ASSERT_TRUE(PumpUntil([&] { return Form.IdTelnet1->TelnetThread()->Finished(); }));
    }
    ASSERT_EQ(Peer.Received(), LoginLine + "\xFF\xFB\x18" + Line);
  }
  Form.IdTelnet1->Disconnect();  // releases the reader that ended with the last cycle
  EXPECT_TRUE(Boxes.Texts().empty());
  EXPECT_EQ(WindowDescriptors(), Descriptors) << DescribeDescriptors();
  EXPECT_EQ(OwnThreads(), Threads);
  // ThreadSanitizer keeps the history of every thread that ever ran.
  const long ToleranceKiB = UnderThreadSanitizer ? 128 * 1024 : UnderSanitizer ? 32 * 1024 : 8 * 1024;
  EXPECT_LT(ResidentKiB() - Resident, ToleranceKiB) << "VmRSS " << Resident << " kB after " << WarmUp << " cycles, "
                                                    << ResidentKiB() << " kB after " << Cycles;
}

}  // namespace
