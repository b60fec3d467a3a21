#pragma once
// The switch's command interpreter: one line in, one reply and log lines out.
// No I/O, so every command can be tested as a row of a table.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SimLineInput.h"

#include "SwitchProtocol.h"

namespace SwitchSim {

/// The simulated switch's outlets, 1 to cOutlets.
inline constexpr int cOutlets = PlugboardProtocol::cOutlets;

/// Outlet states, shared by every connection. Index 0 is outlet 1.
using TOutlets = std::array<bool, cOutlets>;

/// What login accepts, and how many refused logins a connection gets.
struct TCredentials {
  std::string fUser;
  std::string fPassword;
  /// After this many refused logins the switch closes the connection, once
  /// its error reply is out (as many switches and telnet servers do).
  int fLoginAttempts = 1;
};

struct TSessionState {
  bool fLoggedIn = false;
  int fRefusedLogins = 0;
};

struct TCommandResult {
  std::string fReply;             // CR LF terminated lines; may be empty
  std::vector<std::string> fLog;  // already escaped; never holds a password
  bool fQuit = false;  // close the connection once the reply is out
};

struct TLoginParts {
  std::string_view fUser;
  std::string_view fPassword;
};

/// Splits "login USER PASSWORD" the way the panel writes it: leading blanks, the word
/// login (any case), one blank, the user up to the next blank, one blank, and the rest
/// as the password (blanks included, possibly empty). nullopt when the line does not
/// reach the password.
std::optional<TLoginParts> SplitLogin(std::string_view ALine);

/// Compares without an early exit, so the time taken does not show how much matched.
bool SameSecret(std::string_view A, std::string_view B);

TCommandResult Execute(const TLine& ALine, TSessionState& ASession, TOutlets& AOutlets,
                       const TCredentials& ACredentials);

std::string StatusText(const TOutlets& AOutlets);
std::string HelpReply();

}  // namespace SwitchSim
