#include "FenceActions.h"

namespace PlugboardFence {

namespace {

using PlugboardSession::TPowerAction;

// In the fence-agents library's order. status, list and list-status need the
// switch's status command, which the switch these tools are made for has not:
// the metadata shows them only when one is given.
constexpr TFenceActionRow cActions[] = {
    {TFenceAction::faOn, "on", TPowerAction::paOn, true, false},
    {TFenceAction::faOff, "off", TPowerAction::paOff, false, false},
    {TFenceAction::faReboot, "reboot", TPowerAction::paCycle, false, false},
    {TFenceAction::faStatus, "status", std::nullopt, false, true},
    {TFenceAction::faList, "list", std::nullopt, false, true},
    {TFenceAction::faListStatus, "list-status", std::nullopt, false, true},
    {TFenceAction::faMonitor, "monitor", std::nullopt, false, false},
    {TFenceAction::faMetadata, "metadata", std::nullopt, false, false},
    {TFenceAction::faValidateAll, "validate-all", std::nullopt, false, false},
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
