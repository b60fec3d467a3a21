#include "FenceRequest.h"

#include <algorithm>
#include <cctype>

#include "AddressFamily.h"
#include "HostText.h"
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

// The state grammar's three texts, as given or defaulted.
using TGrammarTexts = std::map<TOptionId, std::string>;

// AText read as AOption's content into ARequest (the state grammar's parts
// into AGrammar); what it is not a valid one of, or "".
std::string TakeValue(const TFenceOption& AOption, const std::string& AText, TFenceRequest& ARequest,
                      TGrammarTexts& AGrammar) {
  switch (AOption.fContent) {
    case TContent::ctPort: {
      unsigned long number = 0;
      if (!ParseDigits(AText, 65535, number) || number == 0) return "integer (a TCP port, 1 to 65535)";
      ARequest.fHost.fPort = static_cast<std::uint16_t>(number);
      return "";
    }
    case TContent::ctSeconds:
    case TContent::ctTimeLimit: {
      // A time limit of 0 would be none at all.
      const bool limit = AOption.fContent == TContent::ctTimeLimit;
      int ms = 0;
      if (!ParseSeconds(AText, ms) || (limit && ms == 0)) return limit ? "time in seconds (above 0)" : "time in seconds";
      ARequest.fMs[AOption.fId] = ms;
      return "";
    }
    case TContent::ctPattern: {
      // Given empty, a pattern is off.
      std::string error;
      if (!PlugboardSession::TReplyPattern::Compile(AText, ARequest.fPatterns[AOption.fId], error)) {
        return "pattern: " + error;
      }
      return "";
    }
    case TContent::ctHost: {
      PlugboardCli::THostText host;
      std::string error;
      if (!PlugboardCli::ParseHostText(AText, PlugboardCli::prNone, host, error)) return "host name or address: " + error;
      ARequest.fHost.fAddress = host.fHost;
      return "";
    }
    case TContent::ctOutlets:
      if (!PlugboardSession::ParseOutlets(AText, PlugboardSession::TOutletSyntax::osCommaList, ARequest.fOutlets)) {
        return "outlet (1 to 4, or a comma list such as 1,3)";
      }
      return "";
    case TContent::ctStates:
      AGrammar[AOption.fId] = AText;
      return "";
    case TContent::ctLine:
      if (!PlugboardSession::FitsLoginLine(AText)) return "line: it holds a CR, LF or NUL, which would make the rest a command of its own";
      ARequest.fStatusCommand = AText;
      return "";
    case TContent::ctString:
    case TContent::ctBoolean:
      return "";
  }
  return "";
}

std::string InvalidValue(TOptionId AId, const std::string& AWhat) {
  return "Failed: The value you have entered for --" + std::string(OptionById(AId).fLong) + " is not a valid " + AWhat;
}

}  // namespace

bool OffersStatus(const TFenceInput& AInput) {
  const auto given = [&](TOptionId AId) {
    const auto found = AInput.fValues.find(AId);
    return found != AInput.fValues.end() && !found->second.empty();
  };
  return given(oiStatusCommand) && given(oiStatePattern);
}

int TFenceRequest::Ms(TOptionId AId) const {
  const auto found = fMs.find(AId);
  return found == fMs.end() ? 0 : found->second;
}

const PlugboardSession::TReplyPattern& TFenceRequest::Pattern(TOptionId AId) const {
  static const PlugboardSession::TReplyPattern off;
  const auto found = fPatterns.find(AId);
  return found == fPatterns.end() ? off : found->second;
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

  request.fHelp = IsSet(AInput, oiHelp);
  request.fVersion = IsSet(AInput, oiVersion);
  request.fVerbose = IsSet(AInput, oiVerbose);
  request.fQuiet = IsSet(AInput, oiQuiet);
  if (given(oiDebugFile)) request.fDebugFile = value(oiDebugFile);

  const std::string actionGiven = value(oiAction).value_or(std::string(OptionById(oiAction).fDefault));
  std::string actionName = actionGiven;
  std::transform(actionName.begin(), actionName.end(), actionName.begin(), [](unsigned char c) { return std::tolower(c); });
  const TFenceActionRow* action = FindAction(actionName);
  if (action == nullptr) {
    if (!request.fHelp && !request.fVersion) check.fErrors.push_back("Failed: Unrecognised action " + ActionShown(actionGiven));
    return check;
  }
  request.fAction = action->fAction;
  if (request.fHelp || request.fVersion || action->fAction == TFenceAction::faMetadata) return check;

  for (const TOptionId id : AInput.fConflicts) {
    check.fErrors.push_back("Failed: " + std::string(OptionById(id).fName) + " and " +
                            std::string(OptionById(id).fOldName) + " are given with different values");
  }
  if (!given(oiUsername)) check.fErrors.push_back("Failed: You have to set login name");
  if (!given(oiIp)) check.fErrors.push_back("Failed: You have to enter fence address");
  if (!value(oiPassword) && !given(oiPasswordScript)) {
    check.fErrors.push_back("Failed: You have to enter password or password script");
  }
  for (const std::string_view retired : AInput.fRetired) {
    if (const TRetiredOption* option = FindRetired(retired)) check.fErrors.push_back("Failed: " + std::string(option->fWhy));
  }
  const bool anyPlug = action->fAction == TFenceAction::faMonitor || action->fAction == TFenceAction::faList ||
                       action->fAction == TFenceAction::faListStatus;
  if (!anyPlug && !given(oiPlug)) {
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

  // Every value by its content type, the table's default read like a given value.
  TGrammarTexts grammar;
  for (const TFenceOption& option : FenceOptions()) {
    std::optional<std::string> text = value(option.fId);
    if (!text && !option.fDefault.empty()) text = std::string(option.fDefault);
    if (!text) continue;
    // The fencer's validate-all gives the node's name as the plug (port=node1):
    // only an action on outlets reads it as outlets.
    const bool onOutlets = action->fPower || action->fAction == TFenceAction::faStatus;
    if (option.fContent == TContent::ctOutlets && (!onOutlets || text->empty())) continue;
    // An empty address is missing, which is said above.
    if (option.fContent == TContent::ctHost && text->empty()) continue;
    if (const std::string what = TakeValue(option, *text, request, grammar); !what.empty()) {
      check.fErrors.push_back(InvalidValue(option.fId, what));
    }
  }
  PlugboardSession::TStateGrammar::TFault fault;
  if (!PlugboardSession::TStateGrammar::Compile(grammar[oiStatePattern], grammar[oiOnWord], grammar[oiOffWord],
                                                request.fStates, fault)) {
    using TPart = PlugboardSession::TStateGrammar::TPart;
    const TOptionId id = fault.fPart == TPart::gpPattern ? oiStatePattern : fault.fPart == TPart::gpOnWord ? oiOnWord : oiOffWord;
    check.fErrors.push_back(InvalidValue(id, "pattern: " + fault.fText));
  } else if (!request.fStatusCommand.empty() && request.fStates.Off()) {
    check.fErrors.push_back("Failed: status_command needs state_pattern, the words its reply names each outlet's state with");
  }
  if (action->fReadsStates && request.fStatusCommand.empty()) {
    check.fErrors.push_back("Failed: " + std::string(action->fName) +
                            " needs the switch's status command and the grammar of its reply: set status_command and "
                            "state_pattern");
  }
  request.fHost.fLabel = PlugboardCli::HostPortText(request.fHost.fAddress, request.fHost.fPort);

  // The library lets inet6_only win when both are set; which one was meant is unknown, so neither wins here.
  const bool inet4 = IsSet(AInput, oiInet4Only);
  const bool inet6 = IsSet(AInput, oiInet6Only);
  using PlugboardSession::TAddressFamily;
  if (inet4 && inet6) {
    check.fErrors.push_back("Failed: inet4_only and inet6_only exclude each other: give one");
  } else if (inet4 || inet6) {
    request.fFamily = inet4 ? TAddressFamily::afIPv4 : TAddressFamily::afIPv6;
    // An address of the other family could never be reached; an IPv4-mapped
    // IPv6 address is IPv4 (a connect to it goes over IPv4).
    const TAddressFamily family = PlugboardSession::AddressFamilyOf(request.fHost.fAddress);
    if (inet4 && family == TAddressFamily::afIPv6) {
      check.fErrors.push_back("Failed: ip is an IPv6 address, but inet4_only allows IPv4 addresses only");
    } else if (inet6 && family == TAddressFamily::afIPv4) {
      check.fErrors.push_back(std::string("Failed: ip is an IPv4 address") +
                              (PlugboardSession::IsIPv4Mapped(request.fHost.fAddress) ? " (IPv4-mapped)" : "") +
                              ", but inet6_only allows IPv6 addresses only");
    }
  }
  return check;
}

}  // namespace PlugboardFence
