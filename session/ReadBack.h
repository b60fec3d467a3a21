#pragma once
// Reading the state back after outlet lines, as the fence-agents library
// does: the status command at most once a second until every outlet is as
// wanted, or the power time-out ends. "Done" means the switch said so, not
// that a line was written. Pure: the caller writes, waits and tells the time.

#include <chrono>
#include <string>
#include <vector>

#include "OutletStates.h"
#include "SessionTypes.h"

namespace PlugboardSession {

/// An outlet and the state it should end in.
struct TWanted {
  int fOutlet = 0;
  bool fOn = false;
  bool operator==(const TWanted&) const = default;
};

/// The state each outlet switched by the lines of ASteps before AEnd should
/// be in: the last line of an outlet decides. In order of first appearance.
std::vector<TWanted> WantedStates(const std::vector<TStep>& ASteps, std::size_t AEnd);

class TReadBack {
 public:
  using TClock = std::chrono::steady_clock;
  enum class TNext {
    rnAsWanted,  // every outlet is as wanted: done
    rnPoll,      // write the status command now
    rnWait,      // read until WakeAt()
    rnGiveUp,    // the power time-out ended
  };

  /// APowerTimeout counts from the first status command.
  TReadBack(std::vector<TWanted> AWanted, std::chrono::milliseconds APowerTimeout,
            std::chrono::milliseconds AInterval = std::chrono::milliseconds(1000));

  /// Where the switch's state lines go once the first status command is out
  /// (the latest word of each outlet counts, whichever reply it came in).
  TOutletStates& States() { return fStates; }
  bool AsWanted() const;
  /// The status command was written at ANow.
  void Polled(TClock::time_point ANow);
  TNext Next(TClock::time_point ANow) const;
  /// Until when to read before asking Next again: the next poll or the end of
  /// the power time-out, whichever comes first.
  TClock::time_point WakeAt() const;
  /// Why it gave up: "outlet 2 is still on", or "the switch did not say
  /// whether outlet 2 is off", for the first outlet not as wanted.
  std::string Failure() const;

 private:
  std::vector<TWanted> fWanted;
  std::chrono::milliseconds fTimeout;
  std::chrono::milliseconds fInterval;
  TOutletStates fStates;
  bool fPolled = false;
  TClock::time_point fFirstPoll;
  TClock::time_point fLastPoll;
};

}  // namespace PlugboardSession
