#include "FenceRequest.h"

#include <algorithm>
#include <cctype>

#include "LoginLine.h"
#include "NumberText.h"
#include "Outlets.h"

namespace PlugboardFence {

using PlugboardCli::ParseDigits;

namespace {

// An unknown action is shown only when it is a short word of a-z and '-':
// anything else may be a secret given in the wrong place, so only its length.
std::string ActionShown(const std::string& AAction) {
  const bool word = !AAction.empty() && AAction.size() <= 20 &&
                    std::all_of(AAction.begin(), AAction.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
  return word ? "'" + AAction + "'" : "(" + std::to_string(AAction.size()) + " characters)";
}

}  // namespace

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

  const std::string actionGiven = value(oiAction).value_or(std::string(OptionById(oiAction).fDefault));
  std::string action = actionGiven;
  std::transform(action.begin(), action.end(), action.begin(), [](unsigned char c) { return std::tolower(c); });
  if (action == "meta-data") action = "metadata";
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
    check.fErrors.push_back("Failed: Unrecognised action " + ActionShown(actionGiven));
    return check;
  }
  request.fActionName = action;
  if (request.fHelp || request.fVersion || request.fAction == TFenceAction::faMetadata) return check;

  for (const TOptionId id : AInput.fConflicts) {
    check.fErrors.push_back("Failed: " + std::string(OptionById(id).fName) + " and " +
                            std::string(OptionById(id).fOldName) + " are given with different values");
  }
  if (!given(oiUsername)) check.fErrors.push_back("Failed: You have to set login name");
  if (!given(oiIp)) check.fErrors.push_back("Failed: You have to enter fence address");
  if (!value(oiPassword) && !given(oiPasswordScript)) {
    check.fErrors.push_back("Failed: You have to enter password or password script");
  }
  const bool needsPlug = request.fAction != TFenceAction::faMonitor;
  const bool needsOutlets = request.fAction == TFenceAction::faOn || request.fAction == TFenceAction::faOff ||
                            request.fAction == TFenceAction::faReboot;
  if (needsPlug && !given(oiPlug)) {
    check.fErrors.push_back("Failed: You have to enter plug number or machine identification");
  }

  request.fHost.fAddress = value(oiIp).value_or("");
  request.fUser = value(oiUsername).value_or("");
  request.fPassword = value(oiPassword);
  // The rest would be a switch command of its own; refused before anything runs.
  for (const auto& [text, what] : {std::pair{request.fUser, "The user name"},
                                   std::pair{request.fPassword.value_or(""), "The password"}}) {
    if (const std::string fault = PlugboardSession::LoginValueFault(text, what); !fault.empty()) {
      check.fErrors.push_back("Failed: " + fault);
    }
  }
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
  // The fencer's validate-all gives the node's name as the plug (port=node1):
  // only an action that switches reads it as outlets.
  if (needsOutlets && given(oiPlug) &&
      !PlugboardSession::ParseOutlets(*value(oiPlug), PlugboardSession::TOutletSyntax::osCommaList, request.fOutlets)) {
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
