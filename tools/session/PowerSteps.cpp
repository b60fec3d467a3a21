/*
 * Turns a power action into text steps appended to the caller's list, keeping whatever steps it
 * already holds.
 */
#include "PowerSteps.h"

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
    // Outlets 1 and 2: port 1 0, port 2 0, this wait, port 1 1, port 2 1.
    ASteps.push_back({"", AOffMs});
    lines("1");
  }
}

}  // namespace PlugboardSession
