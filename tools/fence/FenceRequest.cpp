#include "FenceRequest.h"

#include <algorithm>
#include <cctype>

#include "NumberText.h"
#include "PowerSteps.h"

namespace PlugboardFence {

using PlugboardCli::ParseDigits;

namespace {

std::string Trimmed(const std::string& AText) {
  const auto first = AText.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return AText.substr(first, AText.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool ParseOutlets(const std::string& AText, std::vector<int>& AOutlets) {
  std::vector<int> outlets;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = AText.find(',', start);
    const std::string item = Trimmed(AText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    unsigned long outlet = 0;
    if (!ParseDigits(item, PlugboardSession::cOutlets, outlet) || outlet < 1) return false;
    outlets.push_back(static_cast<int>(outlet));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  AOutlets = std::move(outlets);
  return true;
}

TRequestCheck CheckRequest(const TFenceInput& AInput) {
  TRequestCheck check;
  TFenceRequest& request = check.fRequest;
  const auto value = [&](TOptionId AId) -> std::optional<std::string> {
    const auto found = AInput.fValues.find(AId);
    if (found == AInput.fValues.end()) return std::nullopt;
    return found->second;
  };
  // An empty value is no value: "ip=" gives no address to connect to.
  const auto given = [&](TOptionId AId) { return value(AId).value_or("") != ""; };
  const auto invalid = [&](TOptionId AId, const std::string& AWhat) {
    check.fErrors.push_back("Failed: The value you have entered for --" + std::string(OptionById(AId).fLong) +
                            " is not a valid " + AWhat);
  };

  request.fHelp = IsSet(AInput, oiHelp);
  request.fVersion = IsSet(AInput, oiVersion);
  request.fVerbose = IsSet(AInput, oiVerbose);
  request.fQuiet = IsSet(AInput, oiQuiet);
  if (given(oiDebugFile)) request.fDebugFile = value(oiDebugFile);

  std::string action = value(oiAction).value_or(std::string(OptionById(oiAction).fDefault));
  std::transform(action.begin(), action.end(), action.begin(), [](unsigned char c) { return std::tolower(c); });
  if (action == "meta-data") action = "metadata";
  request.fActionName = action;
  if (action == "on") {
    request.fAction = TFenceAction::faOn;
  } else if (action == "off") {
    request.fAction = TFenceAction::faOff;
  } else if (action == "reboot") {
    request.fAction = TFenceAction::faReboot;
  } else if (action == "monitor") {
    request.fAction = TFenceAction::faMonitor;
  } else if (action == "metadata") {
    request.fAction = TFenceAction::faMetadata;
  } else if (action == "validate-all") {
    request.fAction = TFenceAction::faValidateAll;
  } else if (!request.fHelp && !request.fVersion) {
    // No status query exists on the switch: status, list and list-status land here too.
    check.fUnrecognisedAction = true;
    check.fErrors.push_back("Failed: Unrecognised action '" + action + "'");
    return check;
  }
  if (request.fHelp || request.fVersion || request.fAction == TFenceAction::faMetadata) return check;

  if (!given(oiUsername)) check.fErrors.push_back("Failed: You have to set login name");
  if (!given(oiIp)) check.fErrors.push_back("Failed: You have to enter fence address");
  if (!value(oiPassword) && !given(oiPasswordScript)) {
    check.fErrors.push_back("Failed: You have to enter password or password script");
  }
  const bool needsPlug = request.fAction != TFenceAction::faMonitor;
  if (needsPlug && !given(oiPlug)) {
    check.fErrors.push_back("Failed: You have to enter plug number or machine identification");
  }

  request.fHost.fAddress = value(oiIp).value_or("");
  request.fUser = value(oiUsername).value_or("");
  request.fPassword = value(oiPassword);
  if (given(oiPasswordScript)) request.fPasswordScript = value(oiPasswordScript);

  {
    const std::string port = value(oiIpport).value_or(std::string(OptionById(oiIpport).fDefault));
    unsigned long number = 0;
    if (!ParseDigits(port, 65535, number) || number == 0) {
      invalid(oiIpport, "integer (a TCP port, 1 to 65535)");
    } else {
      request.fHost.fPort = static_cast<std::uint16_t>(number);
    }
  }
  request.fHost.fLabel = request.fHost.fAddress + ":" + std::to_string(request.fHost.fPort);
  if (given(oiPlug) && !ParseOutlets(*value(oiPlug), request.fOutlets)) {
    invalid(oiPlug, "outlet (1 to 4, or a comma list such as 1,3)");
  }
  // Given empty, a pattern is off: "given" is not enough here.
  for (const auto& [id, pattern] : {std::pair<TOptionId, PlugboardSession::TReplyPattern*>{oiRefusalPattern, &request.fRefusal},
                                    {oiConfirmPattern, &request.fConfirm}}) {
    std::string error;
    if (value(id) && !PlugboardSession::TReplyPattern::Compile(*value(id), *pattern, error)) {
      invalid(id, "pattern: " + error);
    }
  }
  const struct {
    TOptionId fId;
    int& fMs;
    bool fPositive;  // a time limit of 0 would be none at all
  } seconds[] = {{oiDelay, request.fDelayMs, false},
                 {oiPowerWait, request.fPowerWaitMs, false},
                 {oiLoginTimeout, request.fLoginTimeoutMs, true},
                 {oiShellTimeout, request.fShellTimeoutMs, true}};
  for (const auto& row : seconds) {
    // The table's default is parsed like a given value: one source for both.
    const std::string text = value(row.fId).value_or(std::string(OptionById(row.fId).fDefault));
    int ms = 0;
    if (!ParseSeconds(text, ms) || (row.fPositive && ms == 0)) {
      invalid(row.fId, row.fPositive ? "time in seconds (above 0)" : "time in seconds");
    } else {
      row.fMs = ms;
    }
  }
  return check;
}

}  // namespace PlugboardFence
