/*
 * Matches state lines that are read against the outlet lines written before them. One line read
 * settles at most one written line; a mismatch is kept as the contradiction, after which Read
 * ignores its input.
 */
#include "LineConfirmations.h"

#include <algorithm>

namespace PlugboardSession {

void TLineConfirmations::Written(int AOutlet, bool AOn) { fLines.push_back({AOutlet, AOn, false}); }

void TLineConfirmations::Read(const TStateLine& ALine) {
  if (fContradiction || ALine.fState == TOutletState::osUnknown) return;
  // Takes the oldest open line of that outlet: with 2 on, then 2 off written, reading "on"
  // confirms the first and a following "off" the second.
  const auto line = std::find_if(fLines.begin(), fLines.end(),
                                 [&](const TLine& AWritten) { return AWritten.fOutlet == ALine.fOutlet && !AWritten.fConfirmed; });
  if (line == fLines.end()) return;
  if ((ALine.fState == TOutletState::osOn) == line->fOn) {
    line->fConfirmed = true;
  } else {
    fContradiction = ALine;
  }
}

void TLineConfirmations::ConfirmAll() {
  for (TLine& line : fLines) line.fConfirmed = true;
}

std::vector<bool> TLineConfirmations::ConfirmedLines() const {
  std::vector<bool> confirmed;
  for (const TLine& line : fLines) confirmed.push_back(line.fConfirmed);
  return confirmed;
}

// Also true when nothing has been written.
bool TLineConfirmations::AllConfirmed() const { return !FirstUnconfirmed(); }

std::optional<std::size_t> TLineConfirmations::FirstUnconfirmed() const {
  for (std::size_t i = 0; i < fLines.size(); ++i) {
    if (!fLines[i].fConfirmed) return i;
  }
  return std::nullopt;
}

std::string ContradictionText(const TStateLine& ALine) {
  return "switch says outlet " + std::to_string(ALine.fOutlet) + " is " + std::string(StateWord(ALine.fState));
}

}  // namespace PlugboardSession
