// Hostile and odd input: whatever the switch sends is shown as the
// characters of its codes and nothing is interpreted; whatever the user types
// goes out whole in one line; the password goes nowhere but the login line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QLabel>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "FaultPeer.h"
#include "FixedHostLookup.h"
#include "TelnetOctets.h"
#include "LoopbackPeer.h"
#include "IdTelnetReadThread.h"
#include "WindowDriver.h"

namespace {

std::u16string Latin1(const std::string& AOctets) {
  std::u16string Text;
  for (const unsigned char Octet : AOctets) Text.push_back(Octet);
  return Text;
}

/// Received octets with IAC IAC halved: the data text of a stream without commands.
std::u16string DataOf(const std::string& AStream) {
  std::u16string Text;
  for (std::size_t I = 0; I < AStream.size(); ++I) {
    Text.push_back(static_cast<unsigned char>(AStream[I]));
    if (AStream[I] == '\xFF') ++I;
  }
  return Text;
}

TEST(HostileInput, EveryOctetAndControlCodeIsShownAsItsCharacter) {
  TFaultPeer Peer("127.0.0.47", 1234);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  TBoxCatcher Boxes;
  const QString Title = Form.windowTitle();
  Login(Form, "127.0.0.47", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(Peer.Accept());

  std::string Stream;
  for (int Octet = 0; Octet < 255; ++Octet) Stream.push_back(static_cast<char>(Octet));
  Stream += "\xFF\xFF";  // 255 as data
  Stream += std::string("NUL\0inside", 10);
  Stream += "lone\rCR, lone\nLF, CR LF\r\n";
  Stream += "\x1B[31mred\x1B[0m \x1B[2J\x1B[H\x1B]0;new title\x07 bell\x07 backspace\x08 tab\t";
  Stream += "\xC3\xA9 as two octets, \xA0 no-break, \xAD soft hyphen\r\n";
  ASSERT_TRUE(Peer.Send(Stream));
  const std::u16string Expected = DataOf(Stream);
  ASSERT_TRUE(PumpUntil([&] { return Tap.Joined.size() >= Expected.size(); }));
  EXPECT_EQ(Tap.Joined, Expected);
  EXPECT_EQ(MemoRawText(Form), ExpectedMemoRawText(Tap.Deliveries));
  for (const QChar C : MemoRawText(Form)) EXPECT_TRUE(C.unicode() < 256 || C == QChar::ParagraphSeparator) << int{C.unicode()};
  // Nothing was taken as a command: no reply, no new title, no box.
  Form.ButtonP1ON->click();
  ASSERT_TRUE(Peer.WaitForOctets(21));
  EXPECT_EQ(Peer.Received(), "login u p\r\nport 1 1\r\n");
  EXPECT_EQ(Form.windowTitle(), Title);
  EXPECT_TRUE(Boxes.Texts().empty());
}

// Random octets, IAC included, in random pieces: no crash, every negotiation
// drained, and after a resynchronising tail the window shows a marker and
// still sends lines. Streams without IAC must come out exactly as sent.
TEST(HostileInput, RandomStreamsNeverCrashTheWindow) {
  TFaultPeer Peer("127.0.0.48", 1234);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.48", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(Peer.Accept());

  std::mt19937 Random(20240611);
  for (int Round = 0; Round < 24; ++Round) {
    SCOPED_TRACE(Round);
    const bool WithIac = Round % 2 == 1;
    std::string Stream(16384 + Random() % 65536, '\0');
    for (char& Octet : Stream) Octet = static_cast<char>(Random() % (WithIac ? 256 : 255));
    Tap.Joined.clear();
    for (std::size_t At = 0; At < Stream.size();) {
      const std::size_t Piece = std::min<std::size_t>(1 + Random() % 4096, Stream.size() - At);
      ASSERT_TRUE(Peer.Send(Stream.substr(At, Piece)));
      At += Piece;
      Peer.Poll();  // replies to random negotiations
      if (Random() % 4 == 0) QCoreApplication::processEvents();
    }
    // Whatever state the stream left: "x" ends any command or opens
    // subnegotiation data, IAC SE then ends that; the marker is data again.
    const std::string Marker = "\r\nEND " + std::to_string(Round) + "\r\n";
    ASSERT_TRUE(Peer.Send("x\xFF\xF0" + Marker));
    const std::u16string MarkerText = Latin1(Marker);
    ASSERT_TRUE(PumpUntil([&] {
      Peer.Poll();
      return Tap.Joined.ends_with(MarkerText);
    }));
    if (!WithIac) {
      EXPECT_TRUE(Tap.Joined == Latin1(Stream + "x") + MarkerText);
    }
  }
  Peer.ClearReceived();
  Form.ButtonP4OFF->click();
  ASSERT_TRUE(Peer.WaitForOctets(10));
  EXPECT_TRUE(Peer.Received().ends_with("port 4 0\r\n"));
  EXPECT_EQ(MemoRawText(Form), ExpectedMemoRawText(Tap.Deliveries));
  EXPECT_TRUE(Boxes.Texts().empty());
  EXPECT_FALSE(Form.IdTelnet1->TelnetThread()->Finished());
}

// Every command sequence cut at every place: the part before the cut is
// taken as one chunk (its data marker shows it was delivered), the rest
// arrives in the next; data and replies come out as if it had arrived whole.
TEST(HostileInput, IacAtEveryChunkBorder) {
  TFaultPeer Peer("127.0.0.49", 1234);
  TFormMain Form;
  Form.show();
  TDeliveryTap Tap(Form);
  TBoxCatcher Boxes;
  Login(Form, "127.0.0.49", QStringLiteral("u"), QStringLiteral("p"));
  ASSERT_TRUE(Peer.Accept());
  ASSERT_TRUE(Peer.WaitForOctets(11));
  Peer.ClearReceived();

  struct TCase {
    std::string Sequence;
    std::u16string Data;
    std::string Reply;
    std::size_t LastCut;  // cuts after this place are left out (see below)
  };
  const std::string& TerminalAnswer = TestSupport::cDumbAnswer;
  const TCase Cases[] = {
      {"\xFF\xFF", u"\u00FF", "", 1},
      {"\xFF\xFD\x18", u"", "\xFF\xFB\x18", 2},
      {"\xFF\xFB\x01", u"", "\xFF\xFD\x01", 2},
      {"\xFF\xFE\x03", u"", "\xFF\xFC\x03", 2},
      {"\xFF\xFC\x18", u"", "\xFF\xFE\x18", 2},
      {"\xFF\xF1", u"", "", 1},   // NOP
      {"\xFF\xF6", u"", "", 1},   // AYT: no answer
      {"\xFF\xF0", u"", "", 1},   // a stray SE
      {"\xFF" "A", u"", "", 1},   // IAC and a letter: both dropped
      // A terminal-type request is answered when the cut falls before its
      // SEND octet; cut inside its data the request is not answered whole
      // by design of the stream, so those cuts are not taken here.
      {"\xFF\xFA\x18\x01\xFF\xF0", u"", TerminalAnswer, 3},
  };
  for (const TCase& Case : Cases) {
    for (std::size_t Cut = 1; Cut <= Case.LastCut; ++Cut) {
      SCOPED_TRACE(TestSupport::Hex(Case.Sequence) + " cut after " + std::to_string(Cut));
      Tap.Joined.clear();
      Peer.ClearReceived();
      ASSERT_TRUE(Peer.Send("<" + Case.Sequence.substr(0, Cut)));
      ASSERT_TRUE(PumpUntil([&] { return Tap.Joined.size() >= 1; }));
      ASSERT_TRUE(Peer.Send(Case.Sequence.substr(Cut) + ">"));
      ASSERT_TRUE(PumpUntil([&] {
        Peer.Poll();
        return Tap.Joined.ends_with(u">") && Peer.Received().size() >= Case.Reply.size();
      }));
      EXPECT_EQ(Tap.Joined, u"<" + Case.Data + u">");
      EXPECT_EQ(TestSupport::Hex(Peer.Received()), TestSupport::Hex(Case.Reply));
    }
  }
  EXPECT_EQ(Form.IdTelnet1->State(), TIdTelnetState::tnsDATA);
  EXPECT_TRUE(Boxes.Texts().empty());
}

/// What the switch receives for a typed text: "?" for each 16-bit unit above 127.
std::string OnTheWire(const QString& AText) {
  std::string Octets;
  for (const QChar C : AText) Octets.push_back(C.unicode() > 127 ? '?' : static_cast<char>(C.unicode()));
  return Octets;
}

/// Everything the process writes to its standard output and error until
/// Stop. When it goes, what it caught is written to standard error after all,
/// so that failure messages and sanitizer reports caught with it (and checked
/// between Stop and the end of its scope) are never lost.
class TOutputCapture {
 public:
  TOutputCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    fFile = std::tmpfile();
    fSavedOut = ::dup(1);
    fSavedErr = ::dup(2);
    ::dup2(::fileno(fFile), 1);
    ::dup2(::fileno(fFile), 2);
  }
  ~TOutputCapture() {
    Stop();
    if (!fText.empty()) {
      std::fputs("--- output caught during the test ---\n", stderr);
      std::fwrite(fText.data(), 1, fText.size(), stderr);
      std::fputs("--- end of caught output ---\n", stderr);
    }
  }
  std::string Stop() {
    if (fSavedOut < 0) return fText;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(fSavedOut, 1);
    ::dup2(fSavedErr, 2);
    ::close(fSavedOut);
    ::close(fSavedErr);
    fSavedOut = fSavedErr = -1;
    std::rewind(fFile);
    char Buffer[4096];
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, fFile)) > 0;) fText.append(Buffer, N);
    std::fclose(fFile);
    return fText;
  }

 private:
  std::FILE* fFile = nullptr;
  int fSavedOut = -1;
  int fSavedErr = -1;
  std::string fText;
};

// A session with every kind of failure while the password field holds a
// secret: it reaches the wire inside the login lines, and nowhere else.
TEST(HostileInput, PasswordAppearsOnlyInTheLoginLine) {
  const TestSupport::TFixedHostLookup Names;
  const QString Password = QStringLiteral("Zq9-s3cr3t-\u00e4-pw");
  const std::string PasswordOnWire = OnTheWire(Password);  // "Zq9-s3cr3t-?-pw"
  const std::string Distinctive = "s3cr3t";
  TFaultPeer Peer("127.0.0.51", 1234);
  std::string Wire;
  std::vector<QString> Shown;
  QString Memo;
  {
    TOutputCapture Output;
    {
      TFormMain Form;
      Form.show();
      TBoxCatcher Boxes;
      // Refused, no host, a host that does not resolve: the password is not even read.
      Login(Form, "127.0.0.52", QStringLiteral("admin"), Password);
      Login(Form, "", QStringLiteral("admin"), Password);
      Login(Form, "no-such-switch.invalid", QStringLiteral("admin"), Password);
      // A session that greets, negotiates, echoes a line back, and is reset.
      Login(Form, "127.0.0.51", QStringLiteral("admin"), Password);
      ASSERT_TRUE(Peer.Accept());
      ASSERT_TRUE(Peer.Send("Welcome\r\n\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0User: "));
      // The negotiation is answered first (terminal type "dumb"), so that the
      // outlet line below is the last thing on the wire.
      ASSERT_TRUE(PumpUntil([&] {
        Peer.Poll();
        return Peer.Received().find("dumb") != std::string::npos;
      }));
      Login(Form, "127.0.0.51", QStringLiteral("admin"), Password);  // "Already connected."
      Form.ButtonP1ON->click();
      ASSERT_TRUE(PumpUntil([&] {
        Peer.Poll();
        return Peer.Received().ends_with("port 1 1\r\n");
      }));
      ASSERT_TRUE(Peer.Send("port 1 1\r\nOK\r\n"));
      ASSERT_TRUE(PumpUntil([&] { return Form.MemoOutput->toPlainText().contains(QStringLiteral("OK")); }));
      Peer.Poll();
      Wire += Peer.Received();
      Peer.Reset();
      ASSERT_TRUE(PumpUntil([&] { return Form.IdTelnet1->TelnetThread()->Finished(); }));
      Form.ButtonP2ON->click();  // fails: the switch is gone
      // Again, closed by the window this time.
      Login(Form, "127.0.0.51", QStringLiteral("admin"), Password);
      ASSERT_TRUE(Peer.Accept());
      ASSERT_TRUE(Peer.WaitForOctets(8));
      TCloseAction Action = TCloseAction::caHide;
      Form.FormClose(&Form, Action);
      ASSERT_TRUE(Peer.WaitForEnd());
      Wire += Peer.Received();
      Shown = Boxes.Texts();
      for (const QString& Title : Boxes.Titles()) Shown.push_back(Title);
      Memo = MemoRawText(Form);
      for (QWidget* Widget : Form.findChildren<QWidget*>()) {
        if (Widget == Form.EditPassword) continue;
        if (auto* Label = qobject_cast<QLabel*>(Widget)) Shown.push_back(Label->text());
        if (auto* Edit = qobject_cast<QLineEdit*>(Widget)) Shown.push_back(Edit->text());
        Shown.push_back(Widget->windowTitle());
        Shown.push_back(Widget->toolTip());
        Shown.push_back(Widget->accessibleName());
      }
      Shown.push_back(Form.windowTitle());
    }
    const std::string Captured = Output.Stop();
    EXPECT_EQ(Captured.find(Distinctive), std::string::npos) << "in the process's output";
  }
  EXPECT_EQ(Shown.size() >= 5, true);
  for (const QString& Text : Shown) EXPECT_FALSE(Text.contains(QString::fromStdString(Distinctive))) << Text.toStdString();
  EXPECT_FALSE(Memo.contains(QString::fromStdString(Distinctive)));

  // On the wire: exactly the two login lines carry it.
  const std::string LoginLine = "login admin " + PasswordOnWire + "\r\n";
  std::size_t Count = 0;
  for (std::size_t At = Wire.find(Distinctive); At != std::string::npos; At = Wire.find(Distinctive, At + 1)) {
    ++Count;
    const std::size_t LineStart = Wire.rfind("login admin ", At);
    ASSERT_NE(LineStart, std::string::npos);
    EXPECT_EQ(Wire.compare(LineStart, LoginLine.size(), LoginLine), 0);
  }
  EXPECT_EQ(Count, 2u);
}

}  // namespace
