#include "SwitchReplies.h"

#include "SessionDefaults.h"
#include "SessionText.h"
#include "TerminalView.h"

namespace PlugboardSession {

void TSwitchReplies::Take(std::string_view AOctets, const TLineSink& ASink) {
  TLineSplitter::TLine line;
  while (fSplitter.Next(AOctets, line)) Read(line.fText, line.fCut, ASink);
}

void TSwitchReplies::Finish(const TLineSink& ASink) {
  const std::string rest = fSplitter.TakeRest();
  if (!rest.empty()) Read(rest, false, ASink);
}

void TSwitchReplies::Read(std::string_view ALine, bool ACut, const TLineSink& ASink) {
  // The patterns read the line as a terminal shows it, the password still in
  // it: masked first, a one-letter password would break the words they look for.
  if (!fRefused) {
    const std::string_view visible = TerminalView(WithoutLineEnd(ALine), fVisible);
    if (fRefusal.Matches(visible)) {
      fRefused = QuotedLine(MaskSecret(visible, fSecret, ACut));
    } else {
      if (!fLoginOk.Off() && fLoginOk.Matches(visible)) fLoginSeen = true;
      if (const std::optional<TStateLine> state = fStates.Read(visible)) {
        if (fReading != nullptr) {
          fReading->Read(*state);
        } else {
          fLines.Read(*state);
        }
      }
    }
  }
  if (!ASink) return;
  // The switch may echo the login line: masked before it is shown. A cut line
  // may end in the password's first octets.
  const bool secret = !fSecret.empty() && (ACut || ALine.find(fSecret) != std::string_view::npos);
  const std::string masked = secret ? MaskSecret(ALine, fSecret, ACut) : std::string();
  std::string_view shown = secret ? std::string_view(masked) : ALine;
  // What is shown keeps to the limit, which "***" for a password of one or two octets could pass.
  if (shown.size() > cMaxLine + 1) shown = shown.substr(0, cMaxLine);
  ASink(shown);
}

}  // namespace PlugboardSession
