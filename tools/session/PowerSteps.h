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

}  // namespace PlugboardSession
