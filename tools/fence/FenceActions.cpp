#include "FenceActions.h"

namespace PlugboardFence {

namespace {

using PlugboardSession::TPowerAction;

// No status, list or list-status: the switch has no status query.
constexpr TFenceActionRow cActions[] = {
    {TFenceAction::faOn, "on", TPowerAction::paOn, true},
    {TFenceAction::faOff, "off", TPowerAction::paOff, false},
    {TFenceAction::faReboot, "reboot", TPowerAction::paCycle, false},
    {TFenceAction::faMonitor, "monitor", std::nullopt, false},
    {TFenceAction::faMetadata, "metadata", std::nullopt, false},
    {TFenceAction::faValidateAll, "validate-all", std::nullopt, false},
};

}  // namespace

std::span<const TFenceActionRow> FenceActions() { return cActions; }

const TFenceActionRow* FindAction(std::string_view AName) {
  // The library's older spelling.
  if (AName == "meta-data") AName = "metadata";
  for (const TFenceActionRow& row : cActions) {
    if (row.fName == AName) return &row;
  }
  return nullptr;
}

const TFenceActionRow& ActionRow(TFenceAction AAction) {
  for (const TFenceActionRow& row : cActions) {
    if (row.fAction == AAction) return row;
  }
  return cActions[0];  // unreachable: every action has a row
}

std::string ActionNames() {
  std::string names;
  for (std::size_t i = 0; i < std::size(cActions); ++i) {
    if (i > 0) names += i + 1 == std::size(cActions) ? " or " : ", ";
    names += cActions[i].fName;
  }
  return names;
}

}  // namespace PlugboardFence
