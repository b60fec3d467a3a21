/*
 * Decides, without any input or output of its own, when to ask for the outlets' states and when to
 * stop. WantedStates gives the goal; the caller then asks Next, writes the status command on
 * rnPoll and reports it with Polled, feeds state lines into Reading, and asks Next again. Success
 * rests on the current reply alone, while Failure speaks from all replies merged.
 */
#include "ReadBack.h"

#include <algorithm>

namespace PlugboardSession {

namespace {

TOutletState StateOf(bool AOn) { return AOn ? TOutletState::osOn : TOutletState::osOff; }

}  // namespace

std::vector<TWanted> WantedStates(const std::vector<TStep>& ASteps, std::size_t AEnd) {
  std::vector<TWanted> wanted;
  for (std::size_t i = 0; i < std::min(AEnd, ASteps.size()); ++i) {
    const TStep& step = ASteps[i];
    if (step.fKind != TStepKind::skLine || step.fOutlet == 0) continue;
    const auto found = std::find_if(wanted.begin(), wanted.end(), [&](const TWanted& A) { return A.fOutlet == step.fOutlet; });
    if (found == wanted.end()) {
      wanted.push_back({step.fOutlet, step.fOn});
    } else {
      // A later line overrides an earlier one in place, so a cycle's off then on leaves the outlet
      // wanted on.
      found->fOn = step.fOn;
    }
  }
  return wanted;
}

TReadBack::TReadBack(std::vector<TWanted> AWanted, std::chrono::milliseconds APowerTimeout,
                     std::chrono::milliseconds AInterval)
    : fWanted(std::move(AWanted)), fTimeout(APowerTimeout), fInterval(AInterval) {}

bool TReadBack::AsWanted(const TOutletStates& AStates) const {
  return std::all_of(fWanted.begin(), fWanted.end(),
                     [&](const TWanted& A) { return AStates.State(A.fOutlet) == StateOf(A.fOn); });
}

TOutletStates TReadBack::Latest() const {
  TOutletStates latest = fEarlier;
  for (int outlet = 1; outlet <= cOutlets; ++outlet) {
    // Only outlets named in the current reply replace the earlier word, even when that new word is
    // osUnknown.
    if (fReading.Named(outlet)) latest.Read({outlet, fReading.State(outlet)});
  }
  return latest;
}

void TReadBack::Polled(TClock::time_point ANow) {
  // Merge before emptying fReading, or the previous reply would be lost to Latest.
  fEarlier = Latest();
  fReading = TOutletStates();
  if (!fPolled) fFirstPoll = ANow;
  fPolled = true;
  fLastPoll = ANow;
}

TReadBack::TNext TReadBack::Next(TClock::time_point ANow, bool AReplyEnded) const {
  if (!fPolled) return TNext::rnPoll;
  // Checked before the time-out, so a good reply that is read at the deadline still counts.
  if (AReplyEnded && AsWanted(fReading)) return TNext::rnAsWanted;
  if (ANow >= fFirstPoll + fTimeout) return TNext::rnGiveUp;
  if (ANow >= fLastPoll + fInterval) return TNext::rnPoll;
  return TNext::rnWait;
}

TReadBack::TClock::time_point TReadBack::WakeAt() const {
  if (!fPolled) return TClock::time_point::min();
  // With a 20 s time-out and a 1 s interval, a poll at 19.5 s gives 20 s, not 20.5 s.
  return std::min(fLastPoll + fInterval, fFirstPoll + fTimeout);
}

std::string TReadBack::Failure() const {
  const TOutletStates latest = Latest();
  for (const TWanted& wanted : fWanted) {
    const TOutletState state = latest.State(wanted.fOutlet);
    if (state == StateOf(wanted.fOn)) continue;
    const std::string outlet = "outlet " + std::to_string(wanted.fOutlet);
    if (state == TOutletState::osUnknown) {
      return "the switch did not say whether " + outlet + " is " + std::string(StateWord(StateOf(wanted.fOn)));
    }
    return outlet + " is still " + std::string(StateWord(state));
  }
  return "";
}

}  // namespace PlugboardSession
