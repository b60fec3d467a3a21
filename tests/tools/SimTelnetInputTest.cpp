// The client's Telnet commands are stripped however the stream is cut into reads.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "SimTelnetInput.h"
#include "TelnetOctets.h"

namespace SwitchSim {
namespace {

using TestSupport::Octets;

// Records what the stripper reports as one readable text: data as is,
// commands as <WILL 24>, subnegotiations as <SB 24: 00 64>.
class TRecorder final : public TTelnetSink {
 public:
  // Everything goes into one string in call order, so one comparison checks the content as well as
  // the order of data and commands.
  std::string fEvents;
  void OnData(std::uint8_t AOctet) override { fEvents += static_cast<char>(AOctet); }
  void OnNegotiation(std::uint8_t AVerb, std::uint8_t AOption) override {
    // The order follows the Telnet codes 251 to 254, as the code is the index: DO is 253, and 253
    // - 251 = 2 picks "DO". AVerb must be one of these four.
    static const char* const cVerbs[] = {"WILL", "WONT", "DO", "DONT"};
    fEvents += "<" + std::string(cVerbs[AVerb - Telnet::cWILL]) + " " + std::to_string(AOption) + ">";
  }
  void OnSubnegotiation(std::uint8_t AOption, std::string_view AData) override {
    fEvents += "<SB " + std::to_string(AOption) + ":";
    // Without the cast to an unsigned octet, 255 would print as -1 where char is signed.
    for (const char c : AData) fEvents += " " + std::to_string(static_cast<std::uint8_t>(c));
    fEvents += ">";
  }
};

struct TCase {
  const char* fName;
  std::string fInput;
  std::string fEvents;
};

// In the broken subnegotiation, 255 is followed by 'x', which is neither 255 nor 240: the
// subnegotiation is given up unreported, 'x' goes with it, and 'y' is data again.
const TCase cCases[] = {
    {"plain text", "port 1 1\r\n", "port 1 1\r\n"},
    {"IAC IAC is data 255", Octets({'a', 255, 255, 'b'}), Octets({'a', 255, 'b'})},
    {"negotiation between text", "ab" + Octets({255, 251, 24}) + "cd", "ab<WILL 24>cd"},
    {"all four verbs", Octets({255, 251, 1, 255, 252, 3, 255, 253, 24, 255, 254, 31}),
     "<WILL 1><WONT 3><DO 24><DONT 31>"},
    {"terminal type answer", TestSupport::cDumbAnswer + "x",
     "<SB 24: 0 100 117 109 98>x"},
    {"IAC IAC inside a subnegotiation", Octets({255, 250, 24, 0, 255, 255, 255, 240}), "<SB 24: 0 255>"},
    {"commands without action are dropped", Octets({'a', 255, 241, 255, 246, 255, 249, 255, 240, 'b'}), "ab"},
    {"broken subnegotiation ends at the stray octet", Octets({255, 250, 24, 1, 255, 'x', 'y'}), "y"},
    {"NUL and high octets are data", Octets({0, 128, 254}), Octets({0, 128, 254})},
};

// GoogleTest finds this by argument type, so it has to stay in TCase's namespace. Failures then
// show the case's name instead of a dump of the object.
void PrintTo(const TCase& ACase, std::ostream* AOut) { *AOut << ACase.fName; }

class TelnetInputStripping : public testing::TestWithParam<TCase> {};

TEST_P(TelnetInputStripping, AtOnce) {
  TTelnetInput input;
  TRecorder recorder;
  input.Feed(GetParam().fInput, recorder);
  EXPECT_EQ(recorder.fEvents, GetParam().fEvents);
}

// A cut at 0 or at the full size also feeds an empty piece. In 'a' 255 255 'b' a cut after 2 parts
// the two 255s, so the parser must remember the first between calls.
TEST_P(TelnetInputStripping, SplitAtEveryPoint) {
  const std::string& whole = GetParam().fInput;
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    TTelnetInput input;
    TRecorder recorder;
    input.Feed(whole.substr(0, cut), recorder);
    input.Feed(whole.substr(cut), recorder);
    EXPECT_EQ(recorder.fEvents, GetParam().fEvents) << "cut after " << cut << " octets";
  }
}

TEST_P(TelnetInputStripping, OctetByOctet) {
  TTelnetInput input;
  TRecorder recorder;
  // The explicit length of 1 keeps a NUL octet as data.
  for (const char c : GetParam().fInput) input.Feed(std::string_view(&c, 1), recorder);
  EXPECT_EQ(recorder.fEvents, GetParam().fEvents);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelnetInputStripping, testing::ValuesIn(cCases),
                         [](const testing::TestParamInfo<TCase>& AInfo) {
                           std::string name;
                           for (const char c : std::string(AInfo.param.fName)) {
                             // Test names may not hold spaces or punctuation, so "plain text"
                             // becomes plain_text. Two case names that differ only in such
                             // characters would clash.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(TelnetInput, OverlongSubnegotiationIsDroppedAndTheStreamGoesOn) {
  TTelnetInput input;
  TRecorder recorder;
  // Nothing of the long subnegotiation may be reported, not even a shortened part, yet its closing
  // 255 240 must still be recognised or "ok" would be swallowed too.
  input.Feed(Octets({255, 250, 24, 0}) + std::string(10000, 'a') + Octets({255, 240}) + "ok", recorder);
  EXPECT_EQ(recorder.fEvents, "ok");
}

}  // namespace
}  // namespace SwitchSim
