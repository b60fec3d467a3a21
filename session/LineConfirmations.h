#pragma once
// Which outlet lines the switch confirmed, each tied to its own line: a line
// "port N 1|0" is confirmed only by a state line read after it was written
// that says outlet N is in the wanted state. The echo of the command, a
// greeting or an old table about other outlets confirm nothing; a state line
// that says the other state contradicts the line.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "OutletStates.h"

namespace PlugboardSession {

class TLineConfirmations {
 public:
  /// An outlet line went out: outlet AOutlet, wanted on (AOn) or off.
  void Written(int AOutlet, bool AOn);
  /// A state line the switch sent. It speaks of the oldest line of its
  /// outlet still unconfirmed (a switch answers in order): the same state
  /// confirms that line, the other contradicts it, an unknown state does
  /// neither; without such a line it says nothing of ours.
  void Read(const TStateLine& ALine);
  /// The state was read back as wanted after every line written so far: they
  /// are confirmed, and a later line's reply cannot take one of them for its own.
  void ConfirmAll();

  /// Outlet lines written so far.
  std::size_t Written() const { return fLines.size(); }
  /// Per line written, in order: confirmed.
  std::vector<bool> ConfirmedLines() const;
  bool AllConfirmed() const;
  /// The first line not confirmed, in order of writing; none when all are.
  std::optional<std::size_t> FirstUnconfirmed() const;
  /// The first state line that contradicted a line; nothing is read after it.
  const std::optional<TStateLine>& Contradiction() const { return fContradiction; }

 private:
  struct TLine {
    int fOutlet;
    bool fOn;
    bool fConfirmed;
  };
  std::vector<TLine> fLines;
  std::optional<TStateLine> fContradiction;
};

/// "switch says outlet N is on": how a contradiction fails a session.
std::string ContradictionText(const TStateLine& ALine);

}  // namespace PlugboardSession
