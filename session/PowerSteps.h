#pragma once
// The switch's command lines for switching outlets.

#include <vector>

#include "Outlets.h"
#include "SessionTypes.h"

namespace PlugboardSession {

enum class TPowerAction { paOn, paOff, paCycle };

/// What to do to which outlets, as a tool read it from its user.
struct TPowerCommand {
  TPowerAction fAction = TPowerAction::paOn;
  std::vector<int> fOutlets;  // 1..cOutlets, in order, each once
  bool operator==(const TPowerCommand&) const = default;
};

/// Appends "port N 1" (on) or "port N 0" (off) for each outlet, in the order
/// given. A cycle is all the offs, one wait of AOffMs, all the ons, so the
/// outlets are off together. AReadBack: the state is read back after the
/// offs and after the ons (a cycle's wait begins once the offs are read back).
void AppendPowerSteps(const TPowerCommand& ACommand, int AOffMs, std::vector<TStep>& ASteps, bool AReadBack = false);

/// The step that writes the status command and reads the outlets' states.
TStep StatusStep();

/// How many on lines ASteps holds.
int CountOnLines(const std::vector<TStep>& ASteps);

/// Spaces the on lines AStaggerMs apart, so that switches do not draw every
/// inrush current at once: a wait before each on line, the first one's long
/// enough for AEarlierOns on lines (of sessions that go first) to be out.
/// Off lines are never delayed. Nothing changes for AStaggerMs 0.
void StaggerOnLines(std::vector<TStep>& ASteps, int AStaggerMs, int AEarlierOns = 0);

}  // namespace PlugboardSession
