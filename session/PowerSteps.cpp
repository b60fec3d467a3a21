#include "PowerSteps.h"

#include <algorithm>
#include <string>

namespace PlugboardSession {

void AppendPowerSteps(TPowerAction AAction, const std::vector<int>& AOutlets, int AOffMs, std::vector<TStep>& ASteps) {
  const auto lines = [&](const char* AValue) {
    for (const int outlet : AOutlets) ASteps.push_back({"port " + std::to_string(outlet) + " " + AValue, 0});
  };
  if (AAction == TPowerAction::paOn) {
    lines("1");
  } else if (AAction == TPowerAction::paOff) {
    lines("0");
  } else {
    lines("0");
    ASteps.push_back({"", AOffMs});
    lines("1");
  }
}

bool IsOnLine(const TStep& AStep) {
  return AStep.fLine.size() == 8 && AStep.fLine.rfind("port ", 0) == 0 && AStep.fLine.compare(6, 2, " 1") == 0;
}

int CountOnLines(const std::vector<TStep>& ASteps) {
  return static_cast<int>(std::count_if(ASteps.begin(), ASteps.end(), IsOnLine));
}

void StaggerOnLines(std::vector<TStep>& ASteps, int AStaggerMs, int AEarlierOns) {
  if (AStaggerMs <= 0) return;
  std::vector<TStep> staggered;
  staggered.reserve(ASteps.size() * 2);
  bool first = true;
  for (TStep& step : ASteps) {
    if (IsOnLine(step)) {
      const long long waitMs = first ? static_cast<long long>(AEarlierOns) * AStaggerMs : AStaggerMs;
      if (waitMs > 0) staggered.push_back({"", static_cast<int>(std::min<long long>(waitMs, 1LL << 30))});
      first = false;
    }
    staggered.push_back(std::move(step));
  }
  ASteps = std::move(staggered);
}

}  // namespace PlugboardSession
