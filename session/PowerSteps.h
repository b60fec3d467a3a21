#pragma once
// The switch's command lines for switching outlets.

#include <vector>

#include "SessionTypes.h"

namespace PlugboardSession {

inline constexpr int cOutlets = 4;

enum class TPowerAction { paOn, paOff, paCycle };

/// Appends "port N 1" (on) or "port N 0" (off) for each outlet (1..cOutlets),
/// in the order given. A cycle is all the offs, one wait of AOffMs, all the ons,
/// so the outlets are off together.
void AppendPowerSteps(TPowerAction AAction, const std::vector<int>& AOutlets, int AOffMs, std::vector<TStep>& ASteps);

/// True for a line that switches an outlet on.
bool IsOnLine(const TStep& AStep);

/// How many on lines ASteps holds.
int CountOnLines(const std::vector<TStep>& ASteps);

/// Spaces the on lines AStaggerMs apart, so that switches do not draw every
/// inrush current at once: a wait before each on line, the first one's long
/// enough for AEarlierOns on lines (of sessions that go first) to be out.
/// Off lines are never delayed. Nothing changes for AStaggerMs 0.
void StaggerOnLines(std::vector<TStep>& ASteps, int AStaggerMs, int AEarlierOns = 0);

}  // namespace PlugboardSession
