#include "SwitchReplies.h"

#include "SessionDefaults.h"
#include "SessionText.h"

namespace PlugboardSession {

void TSwitchReplies::Take(std::string_view AOctets, int AWritten, const TLineSink& ASink) {
  TLineSplitter::TLine line;
  while (fLines.Next(AOctets, line)) Read(line.fText, line.fCut, AWritten, ASink);
}

void TSwitchReplies::Finish(int AWritten, const TLineSink& ASink) {
  const std::string rest = fLines.TakeRest();
  if (!rest.empty()) Read(rest, false, AWritten, ASink);
}

void TSwitchReplies::Read(std::string_view ALine, bool ACut, int AWritten, const TLineSink& ASink) {
  // The switch may echo the login line: masked before it is matched or shown.
  // A cut line may end in the password's first octets.
  const bool secret = !fSecret.empty() && (ACut || ALine.find(fSecret) != std::string_view::npos);
  const std::string masked = secret ? MaskSecret(ALine, fSecret, ACut) : std::string();
  std::string_view shown = secret ? std::string_view(masked) : ALine;
  // The patterns read the whole masked line; what is shown keeps to the limit,
  // which "***" for a password of one or two octets could pass.
  const std::string_view text = WithoutLineEnd(shown);
  if (shown.size() > cMaxLine + 1) shown = shown.substr(0, cMaxLine);
  if (!fRefused && fRefusal.Matches(text)) {
    fRefused = QuotedLine(text);
  } else if (!fRefused && fConfirmed < AWritten && fConfirm.Matches(text)) {
    ++fConfirmed;
  }
  if (ASink) ASink(shown);
}

}  // namespace PlugboardSession
