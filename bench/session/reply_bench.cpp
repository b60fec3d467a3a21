// Reading the switch's text as a session does (lines cut at 4096 octets, each
// line's visible text read by the default refusal pattern and the simulator's
// state grammar, the password masked in what is shown), over 1 MiB and over 64 MiB of the same kind of text:
// the time per MiB must not grow with the stream (target: 64 MiB within 1.5x
// of 1 MiB), whatever the switch sends.
//
//   reply_bench [rounds]     default 5; each round times both sizes, alternating

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ReplyPattern.h"
#include "SessionDefaults.h"
#include "StateGrammar.h"
#include "SwitchReplies.h"

namespace {

using namespace PlugboardSession;
using TClock = std::chrono::steady_clock;

constexpr std::size_t cMiB = 1 << 20;
constexpr std::size_t cChunk = 32768;  // what the reader hands over at most per receive

struct TRandom {
  std::uint64_t fState;
  unsigned Below(unsigned AN) {
    fState ^= fState >> 12;
    fState ^= fState << 25;
    fState ^= fState >> 27;
    return static_cast<unsigned>(((fState * 0x2545F4914F6CDD1DULL) >> 32) % AN);
  }
};

// No line of either stream is a refusal: after one the session reads no more,
// and every line here must be matched.

// A switch's usual talk: replies, status, help, echoes.
std::string Replies(std::size_t ASize) {
  const char* lines[] = {"Port 2 ON\r\n", "Port 3 OFF\r\n", "Port 1: ON\r\nPort 2: OFF\r\nPort 3: ON\r\nPort 4: OFF\r\n",
                         "  port N 1              switch outlet N (1 to 4) on\r\n", "login admin ********\r\n",
                         "Welcome, the errors counter is 0\r\n"};
  TRandom random{42};
  std::string text;
  while (text.size() < ASize) text += lines[random.Below(static_cast<unsigned>(std::size(lines)))];
  text.resize(ASize);
  return text;
}

// A hostile switch: lines about the cap's length of near-misses ("erro",
// "not ", "den", blanks), some over it, and one endless line at the end.
std::string Hostile(std::size_t ASize) {
  TRandom random{7};
  std::string text;
  const char* pieces[] = {"erro", "r_", "no", "t ", "fai", "den", "acces", "s ", "login ", "E1", "\t", "Port 9 O"};
  while (text.size() < ASize) {
    const std::size_t length = 4000 + random.Below(200);
    std::string line;
    while (line.size() < length) line += pieces[random.Below(static_cast<unsigned>(std::size(pieces)))];
    text += line + "\r\n";
  }
  text.resize(ASize - ASize / 4);
  text.append(ASize / 4, 'z');  // no line end any more
  return text;
}

// Milliseconds to read AText in chunks, as one session would.
// The patterns are compiled before, once: only reading is timed.
double Read(const std::string& AText, const TReplyPattern& ARefusal, const TStateGrammar& AStates, std::size_t& ALines) {
  TSwitchReplies replies(ARefusal, "s3cret-pw", AStates);
  // Outlet lines written ahead of the text, so that state lines are tied to them.
  for (int outlet = 1; outlet <= 4; ++outlet) replies.Lines().Written(outlet, true);
  std::size_t lines = 0;
  const TSwitchReplies::TLineSink sink = [&](std::string_view) { ++lines; };
  const auto start = TClock::now();
  for (std::size_t at = 0; at < AText.size(); at += cChunk) {
    replies.Take(std::string_view(AText).substr(at, cChunk), sink);
  }
  replies.Finish(sink);
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  if (replies.Refusal()) {
    std::fprintf(stderr, "reply_bench: the text was refused (\"%s\"): the rest would not be matched\n",
                 replies.Refusal()->c_str());
    std::exit(1);
  }
  ALines = lines;
  return ms;
}

double Median(std::vector<double> AValues) {
  std::sort(AValues.begin(), AValues.end());
  return AValues[AValues.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const TReplyPattern refusal = TReplyPattern::DefaultRefusal();
  TStateGrammar states;
  TStateGrammar::TFault fault;
  if (!TStateGrammar::Compile(cSimulatorStatePattern, cOnWord, cOffWord, states, fault)) return 1;
  std::printf("Reading the switch's text (cut, visible text, refusal and state grammar matched, masked): ms per MiB, "
              "medians of %d rounds\n\n",
              rounds);
  std::printf("%-16s %12s %12s %8s\n", "stream", "1 MiB", "64 MiB", "ratio");
  bool met = true;
  for (const auto& [name, make] : {std::pair{"switch replies", &Replies}, std::pair{"hostile", &Hostile}}) {
    const std::string small = make(cMiB);
    const std::string large = make(64 * cMiB);
    std::vector<double> smallMs;
    std::vector<double> largeMs;
    std::size_t lines = 0;
    for (int round = 0; round < rounds; ++round) {
      // The small stream 64 times a round, so both sizes read as much text.
      const auto once = [&] {
        double total = 0;
        for (int i = 0; i < 64; ++i) total += Read(small, refusal, states, lines);
        smallMs.push_back(total / 64);
      };
      if (round % 2 == 0) once();
      largeMs.push_back(Read(large, refusal, states, lines) / 64);
      if (round % 2 != 0) once();
    }
    const double ratio = Median(largeMs) / Median(smallMs);
    met = met && ratio <= 1.5;
    std::printf("%-16s %12.3f %12.3f %7.2fx  (target <= 1.50x) %s\n", name, Median(smallMs), Median(largeMs), ratio,
                ratio <= 1.5 ? "met" : "NOT MET");
  }
  return met ? 0 : 2;
}
