#pragma once
// What the switch says, as a session reads it: lines of bounded length, each
// read as a terminal shows it (TerminalView) and checked for a refusal, the
// login's answer and an outlet's state before anything is masked; the
// password masked in what is shown and quoted.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "LineConfirmations.h"
#include "LineSplitter.h"
#include "OutletStates.h"
#include "ReplyPattern.h"
#include "StateGrammar.h"

namespace PlugboardSession {

class TSwitchReplies {
 public:
  /// Gets each line as it is shown: the password masked, its line end as
  /// received (none for a cut line or the last, unterminated, text), at most
  /// cMaxLine octets and a LF (a line the mask made longer is cut there).
  using TLineSink = std::function<void(std::string_view ALine)>;

  /// AStates: how the switch says an outlet's state (off: it says nothing we
  /// read). ALoginOk: the switch's answer to a good login (off: not awaited).
  TSwitchReplies(TReplyPattern ARefusal, std::string ASecret, TStateGrammar AStates = {}, TReplyPattern ALoginOk = {})
      : fRefusal(std::move(ARefusal)),
        fSecret(std::move(ASecret)),
        fStates(std::move(AStates)),
        fLoginOk(std::move(ALoginOk)) {}

  /// The switch's next octets.
  void Take(std::string_view AOctets, const TLineSink& ASink);
  /// The end of the text: a last line without its line end is read too.
  void Finish(const TLineSink& ASink);

  /// The first line that matched the refusal pattern, as a terminal shows it,
  /// masked and quoted (QuotedLine). Nothing is read after it.
  const std::optional<std::string>& Refusal() const { return fRefused; }
  /// A line matched the login-ok pattern (always, when there is none).
  bool LoginConfirmed() const { return fLoginOk.Off() || fLoginSeen; }
  /// The outlet lines: the session tells what it wrote, state lines read
  /// after it confirm or contradict them.
  TLineConfirmations& Lines() { return fLines; }
  const TLineConfirmations& Lines() const { return fLines; }
  /// While AReading is set, state lines go there (a status reply being
  /// read) instead of to the outlet lines; nullptr gives them back.
  void ReadStatesInto(TOutletStates* AReading) { fReading = AReading; }

 private:
  /// ACut: the line ran past the limit and is its first cMaxLine octets.
  void Read(std::string_view ALine, bool ACut, const TLineSink& ASink);

  TReplyPattern fRefusal;
  std::string fSecret;
  TStateGrammar fStates;
  TReplyPattern fLoginOk;
  TLineSplitter fSplitter;
  std::optional<std::string> fRefused;
  bool fLoginSeen = false;
  TLineConfirmations fLines;
  TOutletStates* fReading = nullptr;
  std::string fVisible;  // room for a line as a terminal shows it, kept between lines
};

}  // namespace PlugboardSession
