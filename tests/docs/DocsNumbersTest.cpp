// The numbers the documents give are the programs' own: the README, the man
// pages as built, the --help texts and the powerman device files say 250 ms,
// 300 ms, 3 s, 4096 octets and the device files' time-out where the code has
// them, and the device files' time-out is the sum it claims to be.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ConnectRace.h"
#include "CtlDocs.h"
#include "CtlOptions.h"
#include "FenceDocs.h"
#include "ManPage.h"
#include "SessionDefaults.h"

namespace {

using namespace PlugboardSession;

std::string ReadText(const std::string& APath) {
  std::ifstream file(APath);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs of blanks and line ends as one blank, troff's font changes and
// escaped hyphens and scdoc's markup gone: a phrase reads the same wherever
// a document broke its line.
std::string Plain(const std::string& AText) {
  std::string plain;
  for (std::size_t i = 0; i < AText.size(); ++i) {
    if (AText.compare(i, 2, "\\f") == 0 && i + 2 < AText.size()) {
      i += 2;  // \fB, \fR, \fI
      continue;
    }
    if (AText.compare(i, 2, "\\-") == 0 || AText.compare(i, 2, "\\&") == 0) {
      if (AText[i + 1] == '-') plain += '-';
      ++i;
      continue;
    }
    const char c = AText[i];
    if (c == '*' || c == '`' || (c == '_' && (i == 0 || !std::isalnum(static_cast<unsigned char>(AText[i - 1]))))) continue;
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!plain.empty() && plain.back() != ' ') plain += ' ';
      continue;
    }
    plain += c;
  }
  return plain;
}

// The numbers that stand between APrefix and ASuffix in AText.
std::vector<long> NumbersBetween(const std::string& AText, const std::string& APrefix, const std::string& ASuffix) {
  std::vector<long> numbers;
  for (std::size_t at = AText.find(APrefix); at != std::string::npos; at = AText.find(APrefix, at + 1)) {
    std::size_t digits = at + APrefix.size();
    std::size_t end = digits;
    while (end < AText.size() && std::isdigit(static_cast<unsigned char>(AText[end]))) ++end;
    if (end == digits || AText.compare(end, ASuffix.size(), ASuffix) != 0) continue;
    numbers.push_back(std::stol(AText.substr(digits, end - digits)));
  }
  return numbers;
}

struct TDocument {
  std::string fName;
  std::string fText;  // Plain
};

std::vector<TDocument> Documents() {
  std::vector<TDocument> documents;
  documents.push_back({"README.md", Plain(ReadText(SOURCE_DIR "/README.md"))});
  for (const char* name : {"plugboard.dev", "plugboard-2.4.dev"}) {
    documents.push_back({name, Plain(ReadText(std::string(SOURCE_DIR "/contrib/powerman/") + name))});
  }
  for (const char* page : {CTL_MANPAGE, FENCE_MANPAGE, SWITCHSIM_MANPAGE}) {
    if (const std::optional<std::string> built = TestSupport::BuiltManPage(page)) documents.push_back({page, Plain(*built)});
  }
  documents.push_back({"plugboard-ctl --help", Plain(PlugboardCtl::HelpText())});
  documents.push_back({"fence_plugboard --help", Plain(PlugboardFence::HelpText())});
  return documents;
}

long DefaultOf(std::string_view ALong) {
  for (const PlugboardCli::TOption& option : PlugboardCtl::CtlOptionTable()) {
    if (option.fLong == ALong) return std::stol(std::string(option.fDefault));
  }
  ADD_FAILURE() << "no option --" << ALong;
  return -1;
}

TEST(DocsNumbers, EveryDocumentSaysWhatTheCodeHas) {
  const long timeout = DefaultOf("timeout");
  const long cycleOff = DefaultOf("cycle-off-time");
  const long settleLimit = cSettleLimitMs / 1000;
  // The device files' time-out: one command's worst case with the defaults, and 2 s to spare.
  const long deviceTimeout = timeout + cycleOff + settleLimit + 2;
  struct TRow {
    const char* fWhat;
    std::string fPrefix;
    std::string fSuffix;
    long fValue;
    bool fInReadme;  // the README must say it at least once
  };
  const TRow rows[] = {
      {"the next address's head start", " one ", " ms after the last", static_cast<long>(PlugboardEngine::cAttemptDelay.count()), true},
      {"the settle's default", "--settle ms (", ")", static_cast<long>(cSettleMs), true},
      {"the settle's limit", "settle's limit ends (", " s", settleLimit, true},
      {"the settle's limit", "at the latest ", " s after the last line", settleLimit, false},
      {"the settle's limit", "the settle limit (", "", settleLimit, true},
      {"the cut of a line", "cut at ", " octets", static_cast<long>(cMaxLine), true},
      {"the cut of a line", "longer than ", " octets", static_cast<long>(cMaxLine), false},
      {"the connect's limit", "--timeout (", ")", timeout, true},
      {"the connect's limit", "--timeout (connect limit, ", ")", timeout, false},
      {"the off time of a cycle", "--cycle-off-time (", ")", cycleOff, true},
      {"the device files' time-out", "The device files' timeout (", " s)", deviceTimeout, true},
      {"the device files' time-out", "timeout ", " plug name", deviceTimeout, false},
      {"the device files' time-out", "= ", " with the defaults", deviceTimeout, false},
  };
  std::vector<std::string> devicesSaid;
  for (const TDocument& document : Documents()) {
    for (const TRow& row : rows) {
      const std::vector<long> said = NumbersBetween(document.fText, row.fPrefix, row.fSuffix);
      for (const long number : said) {
        EXPECT_EQ(number, row.fValue) << document.fName << " gives " << row.fWhat << " as " << number << " ("
                                      << row.fPrefix << number << row.fSuffix << ")";
      }
      if (row.fInReadme && document.fName == "README.md") {
        EXPECT_FALSE(said.empty()) << "the README no longer says " << row.fWhat << " (" << row.fPrefix << "N"
                                   << row.fSuffix << ")";
      }
      if (row.fPrefix == "timeout " && !said.empty()) devicesSaid.push_back(document.fName);
    }
  }
  // Each device file has a time-out, the one summed above.
  EXPECT_EQ(devicesSaid, (std::vector<std::string>{"plugboard.dev", "plugboard-2.4.dev"}));
}

}  // namespace
