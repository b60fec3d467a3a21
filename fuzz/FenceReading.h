#pragma once
// What the agent's two fuzz targets read alike, written from the grammar and
// the option and action tables (read at run time, so new rows need no change
// here), never with the agent's parsing or checking code: the plug's comma
// list, the action's echo, the request's values, and the log's mask.

#include <regex.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FenceActions.h"
#include "FenceLog.h"
#include "FenceOptionTable.h"
#include "FenceRequest.h"
#include "VisibleReading.h"

namespace PlugboardFuzz {

using namespace PlugboardFence;

/// regexec on a text that may hold a NUL (which none of these forms does).
inline bool Matches(const char* APattern, const std::string& AText) {
  // Compiled once each, kept to the end (never freed, so never a leak).
  static auto* const compiled = new std::map<std::string, regex_t>;
  auto found = compiled->find(APattern);
  if (found == compiled->end()) {
    regex_t expression;
    if (regcomp(&expression, APattern, REG_EXTENDED | REG_NOSUB) != 0) std::abort();
    found = compiled->emplace(APattern, expression).first;
  }
  return AText.find('\0') == std::string::npos && regexec(&found->second, AText.c_str(), 0, nullptr, 0) == 0;
}

/// The plug as an action that switches reads it: one to four items split at
/// ',', each blanks (space, tab), one to nine digits of the value 1 to 4, blanks;
/// a repeat dropped.
inline std::optional<std::vector<int>> CommaOutlets(const std::string& AText) {
  std::vector<std::string> items(1);
  for (const char c : AText) {
    if (c == ',') {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  if (items.size() > 4) return std::nullopt;
  std::vector<int> outlets;
  for (const std::string& item : items) {
    // Nine digits at most, leading zeros counted.
    if (!Matches("^[ \t]*0{0,8}[1-4][ \t]*$", item)) return std::nullopt;
    const int outlet = item[item.find_last_not_of(" \t")] - '0';
    if (std::find(outlets.begin(), outlets.end(), outlet) == outlets.end()) outlets.push_back(outlet);
  }
  return outlets;
}

/// The one row of the table with AContent (the plug's), or nullptr.
inline const TFenceOption* RowOf(TContent AContent) {
  for (const TFenceOption& option : FenceOptions()) {
    if (option.fContent == AContent) return &option;
  }
  return nullptr;
}

/// The action's row for a name, lower-cased; "meta-data" is the library's older spelling.
inline const TFenceActionRow* ActionNamed(std::string AName) {
  for (char& c : AName) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (AName == "meta-data") AName = "metadata";
  for (const TFenceActionRow& row : FenceActions()) {
    if (row.fName == AName) return &row;
  }
  return nullptr;
}

inline bool Holds(const std::vector<std::string>& ALines, const std::string& ALine) {
  return std::find(ALines.begin(), ALines.end(), ALine) != ALines.end();
}

/// The request against the values read (by id, flags as "1"/"0"):
/// - an unknown action is refused alone, echoed only as a short [a-z-] word,
///   else by its length, and nothing else is checked;
/// - the user and password are the values read; the address is the value
///   read, but what "[" and "]" enclose when it is so enclosed and not
///   refused as a host (an IPv6 address in brackets);
/// - inet4_only and inet6_only both set are refused;
/// - a user name or password holding CR, LF or NUL is refused;
/// - an action on outlets (one that switches, and status) reads the plug as
///   CommaOutlets, refused exactly when that refuses; whatever is kept is
///   1..4, each once, at most four;
/// - a retired option given (ARetired, by name) fails with its own words.
inline void CheckTheRequest(const std::map<int, std::string>& AValues, const TRequestCheck& ACheck,
                            const std::vector<std::string>& ARetired = {}) {
  const auto value = [&](TOptionId AId) -> std::optional<std::string> {
    const auto found = AValues.find(AId);
    return found == AValues.end() ? std::nullopt : std::optional(found->second);
  };
  const TFenceRequest& request = ACheck.fRequest;
  const std::vector<std::string>& errors = ACheck.fErrors;
  for (const int outlet : request.fOutlets) {
    if (outlet < 1 || outlet > 4 || std::count(request.fOutlets.begin(), request.fOutlets.end(), outlet) != 1) {
      std::abort();
    }
  }
  if (request.fOutlets.size() > 4) std::abort();

  const bool help = value(oiHelp) == "1" || value(oiVersion) == "1";
  const std::string given = value(oiAction).value_or(std::string(OptionById(oiAction).fDefault));
  const TFenceActionRow* action = ActionNamed(given);
  if (action == nullptr) {
    const std::string shown = Matches("^[a-z-]{1,20}$", given) ? "'" + given + "'"
                                                                : "(" + std::to_string(given.size()) + " characters)";
    if (errors != (help ? std::vector<std::string>{} : std::vector<std::string>{"Failed: Unrecognised action " + shown})) {
      std::abort();
    }
    if (request.fAction || !request.fOutlets.empty()) std::abort();
    return;
  }
  if (request.fAction != action->fAction) std::abort();
  if (help || action->fAction == TFenceAction::faMetadata) {
    if (!errors.empty()) std::abort();
    return;
  }
  if (request.fUser != value(oiUsername).value_or("") || request.fPassword != value(oiPassword)) std::abort();
  const TFenceOption* hostRow = RowOf(TContent::ctHost);
  if (hostRow == nullptr) std::abort();
  const std::string address = value(hostRow->fId).value_or("");
  const std::string hostRefused =
      "Failed: The value you have entered for --" + std::string(hostRow->fLong) + " is not a valid host name or address: ";
  const bool refusedHost = std::any_of(errors.begin(), errors.end(),
                                       [&](const std::string& AError) { return AError.rfind(hostRefused, 0) == 0; });
  const bool bracketed = address.size() >= 2 && address.front() == '[' && address.back() == ']';
  if (request.fHost.fAddress != (bracketed && !refusedHost ? address.substr(1, address.size() - 2) : address)) {
    std::abort();
  }
  if ((value(oiInet4Only) == "1" && value(oiInet6Only) == "1") !=
      Holds(errors, "Failed: inet4_only and inet6_only exclude each other: give one")) {
    std::abort();
  }
  const auto unfit = [](const std::string& AText) { return AText.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; };
  const std::string lineEnd = " holds a CR, LF or NUL, which the login line cannot carry";
  if (unfit(request.fUser) != Holds(errors, "Failed: The user name" + lineEnd)) std::abort();
  if (unfit(request.fPassword.value_or("")) != Holds(errors, "Failed: The password" + lineEnd)) std::abort();
  for (const TRetiredOption& retired : RetiredOptions()) {
    const bool given = std::any_of(ARetired.begin(), ARetired.end(), [&](const std::string& AName) {
      std::string name = AName;
      std::replace(name.begin(), name.end(), '-', '_');
      return name == retired.fName;
    });
    if (given != Holds(errors, "Failed: " + std::string(retired.fWhy))) std::abort();
  }

  const TFenceOption* plugRow = RowOf(TContent::ctOutlets);
  if (plugRow == nullptr) std::abort();
  const std::string plug = value(plugRow->fId).value_or(std::string(plugRow->fDefault));
  const std::string refused = "Failed: The value you have entered for --" + std::string(plugRow->fLong) +
                              " is not a valid outlet (1 to 4, or a comma list such as 1,3)";
  if ((!action->fPower && action->fAction != TFenceAction::faStatus) || plug.empty()) {
    if (!request.fOutlets.empty() || Holds(errors, refused)) std::abort();
    return;
  }
  const std::optional<std::vector<int>> outlets = CommaOutlets(plug);
  if (outlets.has_value() == Holds(errors, refused)) std::abort();
  if (outlets && request.fOutlets != *outlets) std::abort();
}

/// The log's reading of a line, before it is shown: each occurrence of
/// ASecret, leftmost first and none overlapping, as "***".
inline std::string LogMasked(const std::string& AText, const std::string& ASecret) {
  std::string masked;
  for (std::size_t i = 0; i < AText.size();) {
    if (!ASecret.empty() && AText.compare(i, ASecret.size(), ASecret) == 0) {
      masked += "***";
      i += ASecret.size();
    } else {
      masked += AText[i++];
    }
  }
  return masked;
}

/// Writes ALines (level and text) through a log with the secret ASecret, its
/// syslog caught: every line, as Format makes it and as syslog gets it, is
/// LogMasked shown as ShownReading (VisibleReading.h) shows it; syslog gets
/// warnings and errors, debug and info when verbose; and no line holds the
/// secret in what it keeps as it is (one without '*', which the mask makes).
inline void CheckTheLog(const std::vector<std::pair<TLevel, std::string>>& ALines, const std::string& ASecret,
                        bool AVerbose) {
  static const char* const cNames[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
  std::vector<std::string> sent;
  TFenceLog log;
  log.Configure(AVerbose, true);  // quiet: nothing on standard error
  log.SetSecret(ASecret);
  log.UseSyslog([&](int, const std::string& AText) { sent.push_back(AText); });
  std::vector<std::string> expected;
  const bool plain = !ASecret.empty() && ASecret.find('*') == std::string::npos;

  for (const auto& [level, text] : ALines) {
    const std::string masked = LogMasked(text, ASecret);
    const std::string line = ShownReading(masked);
    const std::string formatted = log.Format(level, text);
    const std::string name = std::string(cNames[static_cast<int>(level)]) + ": ";
    if (formatted != name + line) std::abort();
    // The level's name is the log's own (a password of "ERR" is no leak there);
    // what follows it, and so what syslog gets, is the line.
    if (plain && ShownHolds(masked, ASecret)) std::abort();
    log.Write(level, text);
    if (AVerbose || level == TLevel::lvWarning || level == TLevel::lvError) expected.push_back(line);
  }
  if (sent != expected) std::abort();
}

}  // namespace PlugboardFuzz
