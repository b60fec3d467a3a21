/*
 * Interprets one command line at a time for the simulated switch. Execute lower-cases the first
 * word and picks the command by it; each branch returns the reply, the log lines and whether to
 * close. Login works on the raw line instead of the split words, since a password may hold blanks.
 * The session and the outlets belong to the caller and are changed through references: Login sets
 * the flag that port and status need, and Port writes the outlet states.
 */
#include "SimCommands.h"

#include "SimLog.h"

namespace SwitchSim {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view AText) {
  while (!AText.empty() && IsBlank(AText.front())) AText.remove_prefix(1);
  return AText;
}

// Changes A to Z only, so the result does not depend on the locale and other octets stay as they
// are.
std::string Lower(std::string_view AText) {
  std::string out(AText);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The words are views into AText, so its storage must outlive them. Runs of blanks give no empty
// words, and a text of blanks alone gives an empty list.
std::vector<std::string_view> Words(std::string_view AText) {
  std::vector<std::string_view> words;
  while (true) {
    AText = TrimLeft(AText);
    if (AText.empty()) return words;
    std::size_t end = 0;
    while (end < AText.size() && !IsBlank(AText[end])) ++end;
    words.push_back(AText.substr(0, end));
    AText.remove_prefix(end);
  }
}

const char* OnOff(bool AOn) { return AOn ? "ON" : "OFF"; }

TCommandResult Reply(std::string AText, std::string ALog) {
  TCommandResult result;
  result.fReply = std::move(AText) + "\r\n";
  result.fLog.push_back(std::move(ALog));
  return result;
}

// A command that needs a login, before one: ALog is the command as logged.
TCommandResult NotLoggedIn(std::string ALog) {
  TCommandResult result = Reply("Error: not logged in; use login USER PASSWORD first.", std::move(ALog));
  result.fLog.push_back("refused: not logged in");
  return result;
}

TCommandResult Login(std::string_view ALine, TSessionState& ASession, const TCredentials& ACredentials) {
  const auto parts = SplitLogin(ALine);
  if (!parts) {
    // Nothing of the line goes to the log: it may hold a mistyped password.
    return Reply("Error: usage: login USER PASSWORD", "command: login (incomplete line)");
  }
  // Both comparisons always run, so a wrong user takes as long as a wrong password.
  const bool userOk = SameSecret(parts->fUser, ACredentials.fUser);
  const bool passwordOk = SameSecret(parts->fPassword, ACredentials.fPassword);
  TCommandResult result;
  result.fLog.push_back("command: login " + Escape(parts->fUser) + " ***");
  // Assigned on every complete attempt, so a refused login also ends an earlier accepted one on
  // the same session.
  ASession.fLoggedIn = userOk && passwordOk;
  if (ASession.fLoggedIn) {
    result.fReply = "Login OK.\r\n";
    result.fLog.push_back("login accepted for " + Escape(parts->fUser));
  } else {
    result.fReply = "Error: login failed: wrong user name or password.\r\n";
    result.fLog.push_back("login refused for " + Escape(parts->fUser));
    // Guessing takes a new connection each time the limit is reached.
    if (++ASession.fRefusedLogins >= ACredentials.fLoginAttempts) {
      // The count is not reset by an accepted login. With a limit of 3, two refusals, a success
      // and one more refusal still close the connection.
      result.fQuit = true;
      const int count = ASession.fRefusedLogins;
      result.fLog.push_back("closing after " + std::to_string(count) + (count == 1 ? " refused login" : " refused logins"));
    }
  }
  return result;
}

TCommandResult Port(const std::vector<std::string_view>& AWords, const TSessionState& ASession,
                    TOutlets& AOutlets) {
  // The command word counts too: "port 2 1" is three words. This check comes before the login
  // check, so the usage reply needs no login.
  if (AWords.size() != 3) {
    return Reply("Error: usage: port N 1 or port N 0 (N = 1 to 4)", "command: port (wrong number of arguments)");
  }
  // Arguments other than a single digit show as "?": client text stays out of the log.
  const auto digit = [](std::string_view AWord) {
    return AWord.size() == 1 && AWord[0] >= '0' && AWord[0] <= '9' ? std::string(AWord) : std::string("?");
  };
  const std::string shown = "command: port " + digit(AWords[1]) + " " + digit(AWords[2]);
  // Checked before the outlet and the value, so a client without a login learns nothing about
  // which of them are valid.
  if (!ASession.fLoggedIn) return NotLoggedIn(shown);
  // Exactly one character from '1' to '0' + cOutlets, that is '4' for four outlets. "12" and "02"
  // fail on their length.
  if (AWords[1].size() != 1 || AWords[1][0] < '1' || AWords[1][0] > '0' + cOutlets) {
    TCommandResult result = Reply("Error: no such outlet; outlets are 1 to 4.", shown);
    result.fLog.push_back("refused: no such outlet");
    return result;
  }
  if (AWords[2] != PlugboardProtocol::cOffValue && AWords[2] != PlugboardProtocol::cOnValue) {
    TCommandResult result = Reply("Error: bad value; use 1 for on or 0 for off.", shown);
    result.fLog.push_back("refused: bad value");
    return result;
  }
  const int outlet = AWords[1][0] - '0';
  const bool on = AWords[2] == PlugboardProtocol::cOnValue;
  TCommandResult result;
  result.fLog.push_back(shown);
  // The range check above keeps the index within the array: outlet 1 is index 0, outlet 4 is index
  // 3.
  bool& state = AOutlets[static_cast<std::size_t>(outlet - 1)];
  // Setting an outlet to the state it already has logs no transition, but the client gets the same
  // reply.
  if (state != on) {
    result.fLog.push_back("outlet " + std::to_string(outlet) + " " + OnOff(state) + " -> " + OnOff(on));
  }
  state = on;
  result.fReply = "Port " + std::to_string(outlet) + " " + OnOff(on) + "\r\n";
  return result;
}

}  // namespace

std::optional<TLoginParts> SplitLogin(std::string_view ALine) {
  ALine = TrimLeft(ALine);
  constexpr std::size_t word = PlugboardProtocol::cLoginWord.size();
  // The length test comes first because ALine[word] must exist. Only a space is taken after the
  // word: with a tab there, Execute still chooses Login, which then answers with the usage error.
  if (ALine.size() <= word || Lower(ALine.substr(0, word)) != PlugboardProtocol::cLoginWord || ALine[word] != ' ') {
    return std::nullopt;
  }
  ALine.remove_prefix(word + 1);
  // The first space ends the user. "login bob a b" gives user "bob" and password "a b"; with two
  // spaces after login, the user is empty and "bob a b" is the password.
  const std::size_t blank = ALine.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return TLoginParts{ALine.substr(0, blank), ALine.substr(blank + 1)};
}

bool SameSecret(std::string_view A, std::string_view B) {
  const std::size_t length = A.size() > B.size() ? A.size() : B.size();
  // A length difference counts from the start, because the zero padding below would otherwise make
  // "a" equal to "a" followed by a NUL.
  unsigned difference = A.size() == B.size() ? 0u : 1u;
  for (std::size_t i = 0; i < length; ++i) {
    const auto a = i < A.size() ? static_cast<unsigned char>(A[i]) : 0u;
    const auto b = i < B.size() ? static_cast<unsigned char>(B[i]) : 0u;
    // Collects differing bits from every position; one mismatch keeps the value non-zero to the
    // end.
    difference |= a ^ b;
  }
  return difference == 0;
}

std::string StatusText(const TOutlets& AOutlets) {
  std::string text;
  for (std::size_t i = 0; i < AOutlets.size(); ++i) {
    text += "Port " + std::to_string(i + 1) + ": " + OnOff(AOutlets[i]) + "\r\n";
  }
  return text;
}

std::string HelpReply() {
  return "Commands:\r\n"
         "  login USER PASSWORD   log in\r\n"
         "  port N 1              switch outlet N (1 to 4) on\r\n"
         "  port N 0              switch outlet N off\r\n"
         "  status                show the four outlets\r\n"
         "  help                  show this list\r\n"
         "  quit                  close the connection\r\n";
}

TCommandResult Execute(const TLine& ALine, TSessionState& ASession, TOutlets& AOutlets,
                       const TCredentials& ACredentials) {
  // Must come before the split: an overlong line arrives with empty text and would otherwise pass
  // as an empty line, without any reply.
  if (ALine.fOverlong) {
    return Reply("Error: line too long (limit " + std::to_string(TLineInput::cMaxLine) + " octets).",
                 "refused: line longer than " + std::to_string(TLineInput::cMaxLine) + " octets");
  }
  const auto words = Words(ALine.fText);
  // The default result has no reply, no log line and no request to close.
  if (words.empty()) return {};  // an empty line, as a human presses Enter
  const std::string command = Lower(words[0]);
  if (command == PlugboardProtocol::cLoginWord) return Login(ALine.fText, ASession, ACredentials);
  if (command == PlugboardProtocol::cPortWord) return Port(words, ASession, AOutlets);
  // An extra word makes this fail, so "status now" ends as an unknown command; help and quit
  // behave alike.
  if (command == "status" && words.size() == 1) {
    // The outlets' states are the switch's own business until someone logged in.
    if (!ASession.fLoggedIn) return NotLoggedIn("command: status");
    TCommandResult result;
    result.fReply = StatusText(AOutlets);
    result.fLog.push_back("command: status");
    return result;
  }
  if (command == "help" && words.size() == 1) {
    TCommandResult result;
    result.fReply = HelpReply();
    result.fLog.push_back("command: help");
    return result;
  }
  if (command == "quit" && words.size() == 1) {
    TCommandResult result = Reply("Bye.", "command: quit");
    result.fQuit = true;
    return result;
  }
  // Only the length is logged: an unknown line may be a password typed in the wrong place.
  return Reply("Error: unknown command; type help for the list.",
               "refused: unknown command (" + std::to_string(ALine.fText.size()) + " octets)");
}

}  // namespace SwitchSim
