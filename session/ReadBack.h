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
    rnAsWanted,  // the last reply said every outlet is as wanted: done
    rnPoll,      // write the status command now
    rnWait,      // read until WakeAt() (or the reply's end)
    rnGiveUp,    // the power time-out ended
  };

  /// APowerTimeout counts from the first status command.
  TReadBack(std::vector<TWanted> AWanted, std::chrono::milliseconds APowerTimeout,
            std::chrono::milliseconds AInterval = std::chrono::milliseconds(1000));

  /// Where the switch's state lines go from the latest status command on;
  /// emptied at each. The same object throughout.
  TOutletStates& Reading() { return fReading; }
  /// The reply to the latest status command named every outlet.
  bool ReplyRead() const { return fReading.AllNamed(); }
  /// The latest word of each outlet, over every reply.
  TOutletStates Latest() const;
  /// The status command was written at ANow: a new reply begins.
  void Polled(TClock::time_point ANow);
  /// AReplyEnded: the reply to the latest status command has been read
  /// (ReplyRead, or the switch fell quiet after it). Only a whole reply decides:
  /// a state line that came before the table (a late answer to an outlet
  /// line, say) is not the last word while the table may still speak.
  TNext Next(TClock::time_point ANow, bool AReplyEnded) const;
  /// Until when to wait before asking Next again, the reply's end aside: the
  /// next poll or the end of the power time-out, whichever comes first.
  TClock::time_point WakeAt() const;
  /// Why it gave up: "outlet 2 is still on", or "the switch did not say
  /// whether outlet 2 is off", for the first outlet not as wanted (Latest).
  std::string Failure() const;

 private:
  bool AsWanted(const TOutletStates& AStates) const;

  std::vector<TWanted> fWanted;
  std::chrono::milliseconds fTimeout;
  std::chrono::milliseconds fInterval;
  TOutletStates fReading;
  TOutletStates fEarlier;  // the latest word of each outlet before the latest status command
  bool fPolled = false;
  TClock::time_point fFirstPoll;
  TClock::time_point fLastPoll;
};

}  // namespace PlugboardSession
