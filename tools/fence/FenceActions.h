#pragma once
// The agent's actions, one row each: the name the fencer gives, what it does
// to the plug's outlets, and how the metadata lists it. The parser, the
// metadata, --help and the man page read this one list.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "PowerSteps.h"

namespace PlugboardFence {

enum class TFenceAction { faOn, faOff, faReboot, faStatus, faList, faListStatus, faMonitor, faMetadata, faValidateAll };

struct TFenceActionRow {
  TFenceAction fAction;
  std::string_view fName;                                 // lower case, as the metadata lists it
  std::optional<PlugboardSession::TPowerAction> fPower;  // what it does to the outlets; none for the others
  bool fNotAutomatic;  // metadata automatic="0": the fencer does not run it on its own
  bool fReadsStates;   // asks the switch for its outlets' states: only with a status command
};

/// Every action, in the order of the metadata.
std::span<const TFenceActionRow> FenceActions();

/// The row for a name (lower case; "meta-data" is metadata), or nullptr.
const TFenceActionRow* FindAction(std::string_view AName);

/// The row of AAction.
const TFenceActionRow& ActionRow(TFenceAction AAction);

/// "on, off, reboot, status, list, list-status, monitor, metadata or validate-all".
std::string ActionNames();

}  // namespace PlugboardFence
