// libFuzzer target for plugboard-ctl's powerman protocol: each line read
// (verbs, "all", ranges such as "[1,3-4]") and the steps it gives, and the
// protocol loop on standard input with its 4096-octet line limit. Input: a
// flags octet (bits 0-1 the cycle's off time, bits 2-3 the stagger, bits 4-7
// the repetitions, 1-16), how many of the text's first octets are repeated
// (0: all), then the text. Checks, besides the sanitizers, against a reading
// written here (plain code and a POSIX expression), never with the tool's own
// parsing:
// - a line is its words (split at blanks, tabs and CRs): none is nothing to
//   do, "quit" alone ends, a verb (on, off, cycle) and outlets ("all", 1-4,
//   or "[" items "]", each N or N-M with N <= M, by a POSIX expression,
//   expanded here, a repeat dropped) are steps, "status" alone (every outlet)
//   or with such outlets is one status step, anything else is refused with an
//   "error: " answer and no steps;
// - the steps are "port N 1" (on) or "port N 0" (off) lines of exactly the
//   outlets named, each once in the order named; a cycle is every off, one
//   wait of the off time, every on; with a stagger, a wait of it before each
//   on line but the first;
// - the loop (a coprocess that cannot work, so that no session runs: every
//   command is answered with its reason, each outlet's line first, a
//   status's too) answers a
//   line over 4096 octets "error: line too long" and reads the next one after
//   its end, takes a last line without its end, and stops at quit.

#include <sys/mman.h>
#include <unistd.h>

#include <regex.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CtlPowerman.h"
#include "FuzzRepeat.h"

namespace {

using PlugboardCtl::TPowermanCommand;
using PlugboardSession::TPowerAction;
using PlugboardSession::TStep;

constexpr std::size_t cLimit = 4096;
const int cOffMs[4] = {0, 1, 5000, 86400000};
const int cStaggerMs[4] = {0, 1, 250, 86400000};
const std::string cPrompt = "plugboard> ";
const std::string cBroken = "cannot work (fuzz)";

struct TReading {
  TPowermanCommand::TKind fKind = TPowermanCommand::pkEmpty;
  TPowerAction fAction = TPowerAction::paOn;
  std::vector<int> fOutlets;  // steps and status: the outlets
};

std::vector<std::string> Words(const std::string& ALine) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : ALine + ' ') {
    if (c != ' ' && c != '\t' && c != '\r') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

std::optional<std::vector<int>> Outlets(const std::string& APlugs) {
  static regex_t shape;
  static const bool compiled =
      regcomp(&shape, "^(all|[1-4]|\\[[1-4](-[1-4])?(,[1-4](-[1-4])?)*\\])$", REG_EXTENDED | REG_NOSUB) == 0;
  if (!compiled) std::abort();
  if (APlugs.find('\0') != std::string::npos || regexec(&shape, APlugs.c_str(), 0, nullptr, 0) != 0) return std::nullopt;
  if (APlugs == "all") return std::vector<int>{1, 2, 3, 4};
  std::vector<int> outlets;
  // Each item is "N" or "N-M" in single digits.
  for (std::size_t i = APlugs[0] == '[' ? 1 : 0; i < APlugs.size(); ++i) {
    if (APlugs[i] < '1' || APlugs[i] > '4') continue;
    const int first = APlugs[i] - '0';
    int last = first;
    if (i + 2 < APlugs.size() && APlugs[i + 1] == '-') {
      last = APlugs[i + 2] - '0';
      i += 2;
    }
    if (last < first) return std::nullopt;
    for (int outlet = first; outlet <= last; ++outlet) {
      if (std::find(outlets.begin(), outlets.end(), outlet) == outlets.end()) outlets.push_back(outlet);
    }
  }
  return outlets;
}

TReading Read(const std::string& ALine) {
  TReading reading;
  const std::vector<std::string> words = Words(ALine);
  if (words.empty()) return reading;
  if (words.size() == 1 && words[0] == "quit") {
    reading.fKind = TPowermanCommand::pkQuit;
    return reading;
  }
  std::string plugs;
  for (std::size_t i = 1; i < words.size(); ++i) plugs += (i > 1 ? " " : "") + words[i];
  const std::optional<std::vector<int>> outlets = Outlets(plugs.empty() && words[0] == "status" ? "all" : plugs);
  if (words[0] == "status" && outlets) {
    reading.fKind = TPowermanCommand::pkStatus;
    reading.fOutlets = *outlets;
    return reading;
  }
  const bool verb = words[0] == "on" || words[0] == "off" || words[0] == "cycle";
  if (!verb || !outlets) {
    reading.fKind = TPowermanCommand::pkBad;
    return reading;
  }
  reading.fKind = TPowermanCommand::pkSteps;
  reading.fAction = words[0] == "on" ? TPowerAction::paOn : words[0] == "off" ? TPowerAction::paOff : TPowerAction::paCycle;
  reading.fOutlets = *outlets;
  return reading;
}

std::vector<TStep> Steps(const TReading& AReading, int AOffMs, int AStaggerMs) {
  std::vector<TStep> steps;
  bool firstOn = true;
  const auto lines = [&](bool AOn) {
    for (const int outlet : AReading.fOutlets) {
      if (AOn && AStaggerMs > 0 && !firstOn) steps.push_back({"", AStaggerMs, 0, false});
      if (AOn) firstOn = false;
      steps.push_back({"port " + std::to_string(outlet) + (AOn ? " 1" : " 0"), 0, outlet, AOn});
    }
  };
  if (AReading.fAction != TPowerAction::paOn) lines(false);
  if (AReading.fAction == TPowerAction::paCycle) steps.push_back({"", AOffMs, 0, false});
  if (AReading.fAction != TPowerAction::paOff) lines(true);
  return steps;
}

void CheckLine(const std::string& ALine, int AOffMs, int AStaggerMs) {
  const TReading reading = Read(ALine);
  const TPowermanCommand command = PlugboardCtl::ParsePowermanCommand(ALine, AOffMs, AStaggerMs);
  if (command.fKind != reading.fKind) std::abort();
  if (reading.fKind == TPowermanCommand::pkStatus) {
    if (command.fCommand.fOutlets != reading.fOutlets || command.fSteps.size() != 1 ||
        command.fSteps[0].fKind != PlugboardSession::TStepKind::skStatus) {
      std::abort();
    }
    return;
  }
  if (reading.fKind != TPowermanCommand::pkSteps) {
    if (!command.fSteps.empty() || !command.fCommand.fOutlets.empty()) std::abort();
    if (reading.fKind == TPowermanCommand::pkBad && command.fAnswer.rfind("error: ", 0) != 0) std::abort();
    return;
  }
  if (command.fCommand.fAction != reading.fAction || command.fCommand.fOutlets != reading.fOutlets ||
      command.fSteps != Steps(reading, AOffMs, AStaggerMs)) {
    std::abort();
  }
}

// What the loop answers to AText when it cannot work, and the lines it reads.
std::string Answers(const std::string& AText, std::vector<std::string>& ALines) {
  std::string out = cPrompt;
  for (std::size_t start = 0; start < AText.size();) {
    const std::size_t end = std::min(AText.find('\n', start), AText.size());
    const std::string line = AText.substr(start, end - start);
    start = end + 1;
    if (line.size() > cLimit) {
      out += "error: line too long\n" + cPrompt;
      continue;
    }
    ALines.push_back(line);
    const TReading reading = Read(line);
    if (reading.fKind == TPowermanCommand::pkQuit) break;
    if (reading.fKind == TPowermanCommand::pkEmpty) {
      out += cPrompt;
      continue;
    }
    for (const int outlet : reading.fOutlets) out += std::to_string(outlet) + ": error: " + cBroken + "\n";
    out += "error: " + cBroken + "\n" + cPrompt;
  }
  return out;
}

int MemoryFile(const std::string& AText) {
  const int fd = memfd_create("powerman_fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < AText.size();) {
    const ssize_t wrote = ::write(fd, AText.data() + done, AText.size() - done);
    if (wrote <= 0) std::abort();
    done += static_cast<std::size_t>(wrote);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

std::string Contents(int AFd) {
  if (::lseek(AFd, 0, SEEK_SET) != 0) std::abort();
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(AFd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 2) return 0;
  const int offMs = cOffMs[AData[0] & 3];
  const int staggerMs = cStaggerMs[(AData[0] >> 2) & 3];
  const std::string text = PlugboardFuzz::Repeated(
      std::string_view(reinterpret_cast<const char*>(AData) + 2, ASize - 2), AData[1], 1 + (AData[0] >> 4));

  std::vector<std::string> lines;
  const std::string expected = Answers(text, lines);
  for (const std::string& line : lines) CheckLine(line, offMs, staggerMs);

  PlugboardCtl::TPowermanSetup setup;
  setup.fCycleOffMs = offMs;
  setup.fStaggerMs = staggerMs;
  setup.fBroken = cBroken;
  PlugboardCtl::TLogOutput log(-1);
  const int in = MemoryFile(text);
  const int out = MemoryFile("");
  const int code = PlugboardCtl::RunPowerman(setup, log, in, out);
  const std::string answered = Contents(out);
  ::close(in);
  ::close(out);
  if (code != PlugboardCtl::ecUsage || answered != expected) std::abort();
  return 0;
}
