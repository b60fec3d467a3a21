// libFuzzer target for the simulator's command lines: the client's octets
// assembled into lines (line ends, erase, the length limit, the masked echo),
// the login split and every command. Input: a flags octet (bit 0: echo on;
// bit 1: the rest is lines cut at LF and given to the commands as they are,
// without the line assembly; bits 2-5: the repetitions, 1-16; bits 6-7: the
// refused logins a connection gets, 1-4), the user's
// and the password's lengths and how many of the client's first octets are
// repeated (0: all; one octet each), user, password, then the client's
// octets (repeated so, lines can pass the limit). Checks, besides the
// sanitizers, against a reading written here, never with the simulator's own
// code:
// - the lines are the text between line ends (CR LF, CR NUL, LF, a lone CR),
//   erase taken back, a line over 4096 octets dropped as overlong, and the
//   echo shows '*' for each printable octet after "login USER ";
// - the login split and the words equal a plain split at blanks and tabs;
// - each command's reply, the login state and the outlets follow from those
//   words as the help text describes them, and the connection closes at
//   the refused login that reaches the limit;
// - every log line is printable ASCII of the command's fixed forms (POSIX
//   regular expressions): a port line's arguments only as single digits, an
//   unknown line only as its length, and the password typed never in it.

#include <regex.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzRepeat.h"
#include "SimCommands.h"
#include "SimLineInput.h"

namespace {

using namespace SwitchSim;

constexpr std::size_t cMaxLine = 4096;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string AText) {
  for (char& c : AText) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return AText;
}

std::vector<std::string> Words(const std::string& ALine) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : ALine + ' ') {
    if (!IsBlank(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

struct TLogin {
  std::string fUser, fPassword;
};

// Blanks, "login" in any case, one blank, the user, one blank, the rest:
// where the user starts and the blank after it, when the line gets that far.
std::optional<std::pair<std::size_t, std::size_t>> LoginAt(const std::string& ALine) {
  std::size_t i = 0;
  while (i < ALine.size() && IsBlank(ALine[i])) ++i;
  if (ALine.size() - i < 6 || Lower(ALine.substr(i, 5)) != "login" || ALine[i + 5] != ' ') return std::nullopt;
  const auto blank = ALine.find(' ', i + 6);
  if (blank == std::string::npos) return std::nullopt;
  return std::pair{i + 6, blank};
}

std::optional<TLogin> Login(const std::string& ALine) {
  const auto at = LoginAt(ALine);
  if (!at) return std::nullopt;
  return TLogin{ALine.substr(at->first, at->second - at->first), ALine.substr(at->second + 1)};
}

// As a log line shows client text: printable ASCII, '\' doubled, others \xNN, 64 octets at most.
std::string Shown(const std::string& AText) {
  std::string out;
  for (std::size_t i = 0; i < AText.size() && i < 64; ++i) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    }
  }
  return AText.size() > 64 ? out + "..." : out;
}

struct TExpected {
  std::vector<TLine> fLines;
  std::string fEcho;
};

// The client's octets as lines, one line at a time between its ends.
TExpected Assemble(const std::string& AOctets, bool AEchoOn) {
  TExpected expected;
  std::vector<std::string> pieces;  // each followed by a line end but the last
  std::string piece;
  for (std::size_t i = 0; i < AOctets.size(); ++i) {
    const char c = AOctets[i];
    if (c == '\r' || c == '\n') {
      pieces.push_back(piece);
      piece.clear();
      if (c == '\r' && i + 1 < AOctets.size() && (AOctets[i + 1] == '\n' || AOctets[i + 1] == '\0')) ++i;
    } else {
      piece += c;
    }
  }
  pieces.push_back(piece);
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    std::string line;
    bool overlong = false;
    for (const char c : pieces[p]) {
      const auto octet = static_cast<unsigned char>(c);
      if (octet == 0x08 || octet == 0x7F) {
        if (!overlong && !line.empty()) {
          line.pop_back();
          if (AEchoOn) expected.fEcho += "\b \b";
        }
      } else if (!overlong && line.size() == cMaxLine) {
        overlong = true;
        line.clear();
      } else if (!overlong) {
        if (AEchoOn && octet >= 0x20 && octet < 0x7F) expected.fEcho += LoginAt(line) ? '*' : c;
        line += c;
      }
    }
    if (p + 1 == pieces.size()) break;  // no line end yet
    if (AEchoOn) expected.fEcho += "\r\n";
    expected.fLines.push_back({overlong ? std::string() : line, overlong});
  }
  return expected;
}

// Each pattern compiled once (the patterns are the literals below).
bool Matches(const char* APattern, const std::string& AText) {
  static auto& compiled = *new std::map<const char*, regex_t>;  // kept to the end, never freed
  auto found = compiled.find(APattern);
  if (found == compiled.end()) {
    found = compiled.emplace(APattern, regex_t{}).first;
    if (regcomp(&found->second, APattern, REG_EXTENDED | REG_NOSUB) != 0) std::abort();
  }
  return regexec(&found->second, AText.c_str(), 0, nullptr, 0) == 0;
}

struct TModel {
  bool fLoggedIn = false;
  int fRefusedLogins = 0;
  TOutlets fOutlets{};
};

bool IsError(const std::string& AReply) {
  return AReply.rfind("Error: ", 0) == 0 && AReply.find("\r\n") == AReply.size() - 2;
}

void Check(const TLine& ALine, TSessionState& ASession, TOutlets& AOutlets, const TCredentials& ACredentials,
           TModel& AModel) {
  const TCommandResult result = Execute(ALine, ASession, AOutlets, ACredentials);
  std::string log;
  for (const std::string& entry : result.fLog) {
    for (const char c : entry) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
    log += entry + "\n";
  }
  const auto logIs = [&](const char* APattern) {
    for (const std::string& entry : result.fLog) {
      if (!Matches(APattern, entry)) std::abort();
    }
  };
  const std::vector<std::string> words = Words(ALine.fText);
  const std::string command = words.empty() ? "" : Lower(words[0]);
  const auto outlets = AModel.fOutlets;
  bool quit = false;

  if (ALine.fOverlong) {
    if (result.fReply != "Error: line too long (limit 4096 octets).\r\n") std::abort();
    logIs("^refused: line longer than 4096 octets$");
  } else if (words.empty()) {
    if (!result.fReply.empty() || !result.fLog.empty()) std::abort();
  } else if (command == "login") {
    const auto login = Login(ALine.fText);
    if (!login) {
      if (!IsError(result.fReply)) std::abort();
      logIs("^command: login \\(incomplete line\\)$");
    } else {
      AModel.fLoggedIn = login->fUser == ACredentials.fUser && login->fPassword == ACredentials.fPassword;
      if (AModel.fLoggedIn ? result.fReply != "Login OK.\r\n" : !IsError(result.fReply)) std::abort();
      logIs("^(command: login .* \\*\\*\\*|login (accepted|refused) for .*|closing after [0-9]+ refused logins?)$");
      if (!AModel.fLoggedIn) quit = ++AModel.fRefusedLogins >= ACredentials.fLoginAttempts;
      const std::string closing = "closing after " + std::to_string(AModel.fRefusedLogins) +
                                  (AModel.fRefusedLogins == 1 ? " refused login" : " refused logins");
      if (quit != (!result.fLog.empty() && result.fLog.back() == closing)) std::abort();
      const std::string user = Shown(login->fUser);
      const std::string fixed = "command: login " + user + " ***\nlogin accepted for " + user + "\nlogin refused for " +
                                user + "\n" + closing;
      if (!login->fPassword.empty() && log.find(login->fPassword) != std::string::npos &&
          fixed.find(login->fPassword) == std::string::npos) {
        std::abort();
      }
    }
  } else if (command == "port") {
    const bool good = words.size() == 3 && AModel.fLoggedIn && words[1].size() == 1 && words[1][0] >= '1' &&
                      words[1][0] <= '4' && (words[2] == "0" || words[2] == "1");
    if (good) {
      const int outlet = words[1][0] - '0';
      AModel.fOutlets[static_cast<std::size_t>(outlet - 1)] = words[2] == "1";
      if (result.fReply != "Port " + std::to_string(outlet) + (words[2] == "1" ? " ON\r\n" : " OFF\r\n")) std::abort();
    } else if (!IsError(result.fReply)) {
      std::abort();
    }
    logIs("^(command: port [0-9?] [0-9?]|command: port \\(wrong number of arguments\\)|"
          "refused: (not logged in|no such outlet|bad value)|outlet [1-4] (ON|OFF) -> (ON|OFF))$");
  } else if (command == "status" && words.size() == 1) {
    std::string status;
    for (int i = 0; i < 4; ++i) status += "Port " + std::to_string(i + 1) + (outlets[i] ? ": ON\r\n" : ": OFF\r\n");
    // Only after a login.
    if (AModel.fLoggedIn ? result.fReply != status : !IsError(result.fReply)) std::abort();
    logIs(AModel.fLoggedIn ? "^command: status$" : "^(command: status|refused: not logged in)$");
  } else if (command == "help" && words.size() == 1) {
    if (result.fReply.rfind("Commands:\r\n", 0) != 0) std::abort();
    logIs("^command: help$");
  } else if (command == "quit" && words.size() == 1) {
    if (result.fReply != "Bye.\r\n") std::abort();
    logIs("^command: quit$");
    quit = true;
  } else {
    if (result.fReply != "Error: unknown command; type help for the list.\r\n") std::abort();
    if (log != "refused: unknown command (" + std::to_string(ALine.fText.size()) + " octets)\n") std::abort();
  }
  if (result.fQuit != quit || ASession.fLoggedIn != AModel.fLoggedIn || AOutlets != AModel.fOutlets) std::abort();
}

void CheckSplit(const std::string& ALine) {
  const auto expected = Login(ALine);
  const auto parts = SplitLogin(ALine);
  if (parts.has_value() != expected.has_value()) std::abort();
  if (parts && (parts->fUser != expected->fUser || parts->fPassword != expected->fPassword)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 4) return 0;
  const bool echoOn = AData[0] & 1;
  const bool direct = AData[0] & 2;
  const std::size_t repeats = 1 + ((AData[0] >> 2) & 15);
  const std::size_t userLength = AData[1] % 32;
  const std::size_t passwordLength = AData[2] % 32;
  if (ASize < 4 + userLength + passwordLength) return 0;
  const char* at = reinterpret_cast<const char*>(AData) + 4;
  const TCredentials credentials{std::string(at, userLength), std::string(at + userLength, passwordLength),
                                 1 + (AData[0] >> 6)};
  at += userLength + passwordLength;
  const std::string octets = PlugboardFuzz::Repeated(
      std::string_view(at, static_cast<std::size_t>(reinterpret_cast<const char*>(AData) + ASize - at)), AData[3], repeats);

  TSessionState session;
  TOutlets outlets{};
  TModel model;
  if (direct) {
    std::size_t start = 0;
    while (start <= octets.size()) {
      const auto end = std::min(octets.find('\n', start), octets.size());
      const std::string line = octets.substr(start, end - start);
      CheckSplit(line);
      Check({line, false}, session, outlets, credentials, model);
      start = end + 1;
    }
    return 0;
  }

  const TExpected expected = Assemble(octets, echoOn);
  TLineInput input;
  std::string echo;
  std::size_t count = 0;
  for (const char c : octets) {
    const auto line = input.Feed(static_cast<std::uint8_t>(c), echoOn, echo);
    if (!line) continue;
    if (count >= expected.fLines.size() || line->fText != expected.fLines[count].fText ||
        line->fOverlong != expected.fLines[count].fOverlong) {
      std::abort();
    }
    ++count;
    CheckSplit(line->fText);
    Check(*line, session, outlets, credentials, model);
  }
  if (count != expected.fLines.size() || echo != expected.fEcho) std::abort();
  return 0;
}
