#pragma once
// The parsed options checked and turned into what the agent is to do, with
// the library's error texts. Pure: contacts nothing, runs nothing.

#include <optional>
#include <string>
#include <vector>

#include "NumberText.h"
#include "FenceInput.h"
#include "ReplyPattern.h"
#include "SessionTypes.h"

namespace PlugboardFence {

enum class TFenceAction { faOn, faOff, faReboot, faMonitor, faMetadata, faValidateAll };

struct TFenceRequest {
  TFenceAction fAction = TFenceAction::faReboot;
  std::string fActionName = "reboot";  // lower case; set only for an action the agent knows
  bool fHelp = false;
  bool fVersion = false;
  PlugboardSession::THost fHost;
  std::string fUser;
  std::optional<std::string> fPassword;
  std::optional<std::string> fPasswordScript;
  std::vector<int> fOutlets;
  // CheckRequest fills these from the option table's defaults when not given.
  int fDelayMs = 0;
  int fPowerWaitMs = 0;
  int fLoginTimeoutMs = 0;
  int fShellTimeoutMs = 0;
  PlugboardSession::TReplyPattern fRefusal = PlugboardSession::TReplyPattern::DefaultRefusal();
  PlugboardSession::TReplyPattern fConfirm;  // off unless given
  bool fVerbose = false;
  bool fQuiet = false;
  std::optional<std::string> fDebugFile;
};

struct TRequestCheck {
  TFenceRequest fRequest;
  bool fUnrecognisedAction = false;  // fErrors then holds that one line
  std::vector<std::string> fErrors;  // "Failed: ..." lines, in the library's order
};

/// The request, or the reasons it cannot be carried out. Help, version and
/// metadata need nothing else and are never refused.
TRequestCheck CheckRequest(const TFenceInput& AInput);

using PlugboardCli::ParseSeconds;

}  // namespace PlugboardFence
