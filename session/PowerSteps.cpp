/*
 * Turns a power command into the list of steps a session runs, and spaces out its on lines.
 * Staggering works on a finished list, and CountOnLines gives the number to pass as AEarlierOns
 * for sessions that start later.
 */
#include "PowerSteps.h"

#include <algorithm>
#include <string>

#include "SwitchProtocol.h"

namespace PlugboardSession {

void AppendPowerSteps(const TPowerCommand& ACommand, int AOffMs, std::vector<TStep>& ASteps, bool AReadBack) {
  const auto lines = [&](bool AOn) {
    for (const int outlet : ACommand.fOutlets) {
      ASteps.push_back({PlugboardProtocol::OutletLine(outlet, AOn), 0, outlet, AOn});
    }
    if (AReadBack) ASteps.push_back({"", 0, 0, false, TStepKind::skReadBack});
  };
  if (ACommand.fAction == TPowerAction::paOn) {
    lines(true);
  } else if (ACommand.fAction == TPowerAction::paOff) {
    lines(false);
  } else {
    lines(false);
    // For outlets 1 and 3 a cycle is: 1 off, 3 off, this wait, 1 on, 3 on.
    ASteps.push_back({"", AOffMs});
    lines(true);
  }
}

TStep StatusStep() { return {"", 0, 0, false, TStepKind::skStatus}; }

int CountOnLines(const std::vector<TStep>& ASteps) {
  return static_cast<int>(std::count_if(ASteps.begin(), ASteps.end(), [](const TStep& AStep) { return AStep.fOn; }));
}

void StaggerOnLines(std::vector<TStep>& ASteps, int AStaggerMs, int AEarlierOns) {
  if (AStaggerMs <= 0) return;
  std::vector<TStep> staggered;
  staggered.reserve(ASteps.size() * 2);
  bool first = true;
  for (TStep& step : ASteps) {
    if (step.fOn) {
      // With AStaggerMs 200 and AEarlierOns 3 the first on line waits 600 ms and later ones 200
      // each. The product is taken in long long and capped below, so it fits an int.
      const long long waitMs = first ? static_cast<long long>(AEarlierOns) * AStaggerMs : AStaggerMs;
      if (waitMs > 0) staggered.push_back({"", static_cast<int>(std::min<long long>(waitMs, 1LL << 30))});
      first = false;
    }
    staggered.push_back(std::move(step));
  }
  ASteps = std::move(staggered);
}

}  // namespace PlugboardSession
