#pragma once
// What the switch says, as a session reads it: lines of bounded length, the
// password masked before anything else sees them, each checked for a refusal
// and counted as a confirmation of the next outlet line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "LineSplitter.h"
#include "ReplyPattern.h"

namespace PlugboardSession {

class TSwitchReplies {
 public:
  /// Gets each line as it is shown: the password masked, its line end as
  /// received (none for a cut line or the last, unterminated, text), at most
  /// cMaxLine octets and a LF (a line the mask made longer is cut there).
  using TLineSink = std::function<void(std::string_view ALine)>;

  TSwitchReplies(TReplyPattern ARefusal, TReplyPattern AConfirm, std::string ASecret)
      : fRefusal(std::move(ARefusal)), fConfirm(std::move(AConfirm)), fSecret(std::move(ASecret)) {}

  /// The switch's next octets. AWritten: outlet lines written so far; a
  /// confirmation is counted for the next one of those, and for nothing when
  /// each is confirmed already.
  void Take(std::string_view AOctets, int AWritten, const TLineSink& ASink);
  /// The end of the text: a last line without its line end is read too.
  void Finish(int AWritten, const TLineSink& ASink);

  /// The first line that matched the refusal pattern, quoted (QuotedLine).
  const std::optional<std::string>& Refusal() const { return fRefused; }
  /// Outlet lines confirmed, in order.
  int Confirmed() const { return fConfirmed; }

 private:
  /// ACut: the line ran past the limit and is its first cMaxLine octets.
  void Read(std::string_view ALine, bool ACut, int AWritten, const TLineSink& ASink);

  TReplyPattern fRefusal;
  TReplyPattern fConfirm;
  std::string fSecret;
  TLineSplitter fLines;
  std::optional<std::string> fRefused;
  int fConfirmed = 0;
};

}  // namespace PlugboardSession
