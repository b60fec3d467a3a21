#pragma once
// Where the password comes from. It is never an argument: the process list shows those.

#include <optional>
#include <string>

#include "PasswordFile.h"

namespace PlugboardCtl {

inline constexpr const char* cPasswordEnv = "PLUGBOARD_PASSWORD";
using PlugboardCli::cMaxPasswordLine;
using PlugboardCli::ReadPasswordFile;

/// A warning when others may read the password file (mode o+r), as ssh warns
/// of a key file; empty otherwise. The file is used all the same.
std::string PasswordFileWarning(const std::string& APath);

/// Asks on the terminal of standard input, without echo. False when standard
/// input is no terminal or the answer could not be read; AEnded tells that
/// the input ended (Ctrl-D) instead of an answer. SIGINT, SIGTERM and SIGHUP
/// at the prompt give the terminal its echo back, then end the process by
/// the same signal.
bool AskPassword(std::string& APassword, bool* AEnded = nullptr);

/// --password-file, else the environment, else (when AMayAsk) the terminal.
/// False with an error text when none gives a password, or when the one found
/// holds a CR, LF or NUL (the text names where it came from, never the password).
bool FindPassword(const std::optional<std::string>& AFile, const char* AEnv, bool AMayAsk, std::string& APassword,
                  std::string& AError);

}  // namespace PlugboardCtl
