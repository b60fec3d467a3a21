#pragma once
// What the switch says of its outlets' states: one line about one outlet, and
// the latest word of each outlet over a status reply.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Outlets.h"

namespace PlugboardSession {

enum class TOutletState : std::uint8_t { osUnknown, osOn, osOff };

/// "on", "off" or "unknown": how the tools print a state.
std::string_view StateWord(TOutletState AState);

/// One line of the switch read by the state grammar: outlet fOutlet (1 to
/// cOutlets) is in fState (unknown when the state's words match neither or
/// both of the on and off words).
struct TStateLine {
  int fOutlet = 0;
  TOutletState fState = TOutletState::osUnknown;
  bool operator==(const TStateLine&) const = default;
};

/// The latest state the switch named for each outlet. An outlet it did not
/// name is unknown: never guessed.
class TOutletStates {
 public:
  void Read(const TStateLine& ALine);
  TOutletState State(int AOutlet) const;
  bool Named(int AOutlet) const;
  /// Every outlet 1 to cOutlets was named.
  bool AllNamed() const;

 private:
  std::array<std::optional<TOutletState>, cOutlets> fStates;
};

}  // namespace PlugboardSession
