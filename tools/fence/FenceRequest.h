#pragma once
// The parsed options checked and turned into what the agent is to do, with
// the library's error texts. Pure: contacts nothing, runs nothing.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FenceActions.h"
#include "FenceInput.h"
#include "NumberText.h"
#include "ReplyPattern.h"
#include "SessionTypes.h"
#include "StateGrammar.h"

namespace PlugboardFence {

struct TFenceRequest {
  std::optional<TFenceAction> fAction;  // none for an action the agent does not know
  bool fHelp = false;
  bool fVersion = false;
  /// The address without brackets; its label "HOST:PORT" as written ("[2001:db8::1]:1234").
  PlugboardSession::THost fHost;
  PlugboardSession::TAddressFamily fFamily = PlugboardSession::TAddressFamily::afEither;  // inet4_only, inet6_only
  std::string fUser;
  std::optional<std::string> fPassword;
  std::optional<std::string> fPasswordScript;
  std::vector<int> fOutlets;
  /// Every time option (TContent ctSeconds, ctTimeLimit) in milliseconds,
  /// given or the table's default.
  std::map<TOptionId, int> fMs;
  /// Every pattern option given or with a default; one without either is off.
  std::map<TOptionId, PlugboardSession::TReplyPattern> fPatterns;
  /// state_pattern, on_word and off_word read together; off without state_pattern.
  PlugboardSession::TStateGrammar fStates;
  /// The switch's status command; "" for none (status, list and list-status then fail).
  std::string fStatusCommand;
  bool fVerbose = false;
  bool fQuiet = false;
  std::optional<std::string> fDebugFile;

  /// The time option AId in milliseconds (0 when CheckRequest refused it).
  int Ms(TOptionId AId) const;
  /// The pattern option AId; off when neither given nor defaulted.
  const PlugboardSession::TReplyPattern& Pattern(TOptionId AId) const;
};

struct TRequestCheck {
  TFenceRequest fRequest;
  std::vector<std::string> fErrors;  // "Failed: ..." lines, in the library's order
};

/// The request, or the reasons it cannot be carried out. Help, version and
/// metadata need nothing else and are never refused.
TRequestCheck CheckRequest(const TFenceInput& AInput);

/// Whether AInput gives what status, list and list-status need (status_command
/// and state_pattern): the metadata offers them only then.
bool OffersStatus(const TFenceInput& AInput);

using PlugboardCli::ParseSeconds;

}  // namespace PlugboardFence
