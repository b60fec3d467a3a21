/*
 * Keeps the last state read for each outlet, outlet N at index N - 1, and gives the words for
 * states.
 */
#include "OutletStates.h"

namespace PlugboardSession {

std::string_view StateWord(TOutletState AState) {
  switch (AState) {
    case TOutletState::osOn: return "on";
    case TOutletState::osOff: return "off";
    case TOutletState::osUnknown: break;
  }
  return "unknown";
}

void TOutletStates::Read(const TStateLine& ALine) {
  // A number outside 1 to cOutlets is ignored, which keeps the index within the array.
  if (ALine.fOutlet >= 1 && ALine.fOutlet <= cOutlets) fStates[static_cast<std::size_t>(ALine.fOutlet - 1)] = ALine.fState;
}

TOutletState TOutletStates::State(int AOutlet) const {
  return Named(AOutlet) ? *fStates[static_cast<std::size_t>(AOutlet - 1)] : TOutletState::osUnknown;
}

bool TOutletStates::Named(int AOutlet) const {
  // An outlet read as osUnknown still counts as named; State answers osUnknown for it and for one
  // never read alike.
  return AOutlet >= 1 && AOutlet <= cOutlets && fStates[static_cast<std::size_t>(AOutlet - 1)].has_value();
}

bool TOutletStates::AllNamed() const {
  for (const auto& state : fStates) {
    if (!state) return false;
  }
  return true;
}

}  // namespace PlugboardSession
