// libFuzzer target for reading the switch's replies: lines cut at 4096
// octets, each read as a terminal shows it, the refusal and login-ok patterns
// over arbitrary text, the password masked in what is shown and quoted.
// Input: a modes octet (bits 0-1 the refusal pattern: a literal, the default,
// any pattern text, off; bits 2-3 the login-ok pattern: a literal, off, any
// pattern text, a literal), an octet for the repetitions (low nibble, 1-16, so
// lines pass the limit) and the chunk size (high nibble), the lengths of the
// password, the refusal and the login-ok pattern and how many of the text's
// first octets are repeated (0: all; one octet each), those three, then the
// switch's text. A literal's octets become letters, digits, blanks and ':' (no
// pattern syntax). Checks, besides the sanitizers and libFuzzer's time and
// memory limits per input, against a reading written here and in
// VisibleReading.h, never with the session's code:
// - the lines shown are the text cut at each LF, each its first 4096 octets
//   (a longer one without its line end, its rest dropped), with each
//   occurrence of the password, left to right, replaced by "***", and on a
//   line so cut the longest end after the last that begins the password (an
//   echo across the cut) too; one longer than 4096 octets and a LF (the mask
//   of a short password) cut to 4096;
// - no shown line is longer than the limit and its LF, and none holds the
//   password (one without '*', which "***" could help spell);
// - the patterns read each line as a terminal shows it (TerminalViewReading
//   of the line without its CR, LF and NUL at the end), the password not
//   masked: with literal patterns, the refusal is the first line whose view
//   holds the refusal literal (ASCII letters in any case, memmem on the
//   lowered text), and the login is confirmed by a line before it that holds
//   the login-ok literal (always, with the pattern off or empty);
// - a refusal's quote is the first octets of that view masked as above, at
//   most 200 (up to three fewer where the cut would fall inside a UTF-8
//   sequence), shown as ShownReading (VisibleReading.h) shows them, without
//   the password (one without '*'; each written-out octet taken as one
//   character, which no password holds).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzRepeat.h"
#include "ReplyPattern.h"
#include "SwitchReplies.h"
#include "TerminalViewReading.h"
#include "VisibleReading.h"

namespace {

using PlugboardSession::TReplyPattern;

constexpr std::size_t cLimit = 4096;
constexpr std::size_t cQuoted = 200;
const std::size_t cChunks[16] = {0, 1, 2, 3, 5, 8, 13, 64, 255, 1000, 4095, 4096, 4097, 5000, 8191, 65536};

enum TMode { mLiteral, mDefault, mAny, mOff };

struct TPattern {
  TMode fMode = mOff;
  std::string fText;  // the literal, or the pattern
};

std::string Literal(std::string_view AOctets) {
  static const char cAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 :";
  std::string literal;
  for (const char c : AOctets) literal += cAlphabet[static_cast<unsigned char>(c) % (sizeof cAlphabet - 1)];
  return literal;
}

// Leftmost occurrences first, none overlapping. ACut (a line cut at the
// limit): after the last occurrence, the longest end that begins the password
// but is not all of it is masked too.
std::string Masked(const std::string& ALine, const std::string& APassword, bool ACut) {
  if (APassword.empty()) return ALine;
  std::string out;
  std::size_t rest = 0;  // where the text after the last occurrence begins in out
  for (std::size_t i = 0; i < ALine.size();) {
    if (ALine.compare(i, APassword.size(), APassword) == 0) {
      out += "***";
      rest = out.size();
      i += APassword.size();
    } else {
      out += ALine[i++];
    }
  }
  if (!ACut) return out;
  for (std::size_t k = std::min(out.size() - rest, APassword.size() - 1); k > 0; --k) {
    if (out.compare(out.size() - k, k, APassword, 0, k) == 0) return out.replace(out.size() - k, k, "***");
  }
  return out;
}

std::string WithoutEnd(std::string ALine) {
  while (!ALine.empty() && (ALine.back() == '\n' || ALine.back() == '\r' || ALine.back() == '\0')) ALine.pop_back();
  return ALine;
}

bool Holds(const std::string& ALine, const std::string& ALiteral) {
  if (ALiteral.empty()) return false;
  std::string lower = ALine;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return memmem(lower.data(), lower.size(), ALiteral.data(), ALiteral.size()) != nullptr;
}

bool Compile(const TPattern& APattern, TReplyPattern& AResult) {
  std::string error;
  switch (APattern.fMode) {
    case mDefault:
      AResult = TReplyPattern::DefaultRefusal();
      return true;
    case mOff:
      return true;
    default:
      // A pattern that does not compile never gets this far in a tool.
      return TReplyPattern::Compile(APattern.fText, AResult, error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 6) return 0;
  const TMode refusalModes[4] = {mLiteral, mDefault, mAny, mOff};
  const TMode loginOkModes[4] = {mLiteral, mOff, mAny, mLiteral};
  TPattern refusal{refusalModes[AData[0] & 3], ""};
  TPattern loginOk{loginOkModes[(AData[0] >> 2) & 3], ""};
  const std::size_t repeats = 1 + (AData[1] & 15);
  const std::size_t chunk = cChunks[AData[1] >> 4];
  const std::size_t lengths[3] = {AData[2] % 32u, AData[3] % 64u, AData[4] % 64u};
  if (ASize < 6 + lengths[0] + lengths[1] + lengths[2]) return 0;
  const char* at = reinterpret_cast<const char*>(AData) + 6;
  const std::string password(at, lengths[0]);
  at += lengths[0];
  const auto patternText = [](const TPattern& APattern, std::string_view AOctets) {
    return APattern.fMode == mLiteral ? Literal(AOctets) : APattern.fMode == mAny ? std::string(AOctets) : "";
  };
  refusal.fText = patternText(refusal, {at, lengths[1]});
  at += lengths[1];
  loginOk.fText = patternText(loginOk, {at, lengths[2]});
  at += lengths[2];
  const std::string text = PlugboardFuzz::Repeated(
      std::string_view(at, static_cast<std::size_t>(reinterpret_cast<const char*>(AData) + ASize - at)), AData[5], repeats);

  // The tools refuse such a password before any connection.
  if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return 0;
  TReplyPattern refusalPattern, loginOkPattern;
  if (!Compile(refusal, refusalPattern) || !Compile(loginOk, loginOkPattern)) return 0;

  // The reading: each line as received and whether it was cut; shown masked.
  std::vector<std::pair<std::string, bool>> raw;
  std::vector<std::string> expected;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    const std::size_t length = (end == std::string::npos ? text.size() : end) - start;
    if (length > cLimit) {
      raw.emplace_back(text.substr(start, cLimit), true);
    } else {
      raw.emplace_back(text.substr(start, end == std::string::npos ? length : length + 1), false);
    }
    expected.push_back(Masked(raw.back().first, password, raw.back().second));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  PlugboardSession::TSwitchReplies replies(refusalPattern, password, {}, loginOkPattern);
  std::vector<std::string> shown;
  const auto sink = [&](std::string_view ALine) { shown.emplace_back(ALine); };
  const std::string_view all = text;
  for (std::size_t from = 0; from < all.size(); from += chunk == 0 ? all.size() : chunk) {
    replies.Take(all.substr(from, chunk == 0 ? all.size() : chunk), sink);
  }
  replies.Finish(sink);

  std::vector<std::string> expectedShown;
  for (const std::string& line : expected) {
    // A line that "***" made longer than the limit and its LF is shown cut at the limit.
    expectedShown.push_back(line.size() > cLimit + 1 ? line.substr(0, cLimit) : line);
  }
  if (shown != expectedShown) std::abort();
  const bool plainPassword = !password.empty() && password.find('*') == std::string::npos;
  for (const std::string& line : shown) {
    if (line.size() > cLimit + 1) std::abort();
    if (plainPassword && line.find(password) != std::string::npos) std::abort();
  }

  // Which line refuses, and whether a line before it confirmed the login; both on the visible text.
  std::optional<std::size_t> refusedAt;
  bool loginSeen = false;
  // Known for literals and patterns that are off (empty: nothing holds them).
  const bool literals = (refusal.fMode == mLiteral || refusal.fMode == mOff) &&
                        (loginOk.fMode == mLiteral || loginOk.fMode == mOff);
  std::vector<std::string> visible;
  for (const auto& [line, cut] : raw) visible.push_back(PlugboardFuzz::TerminalViewReading(WithoutEnd(line)));
  for (std::size_t i = 0; i < visible.size() && !refusedAt; ++i) {
    if (Holds(visible[i], refusal.fText)) {
      refusedAt = i;
    } else if (Holds(visible[i], loginOk.fText)) {
      loginSeen = true;
    }
  }
  const bool loginConfirmed = loginOk.fText.empty() || loginSeen;  // an empty pattern is off
  if (literals && (replies.Refusal().has_value() != refusedAt.has_value() || replies.LoginConfirmed() != loginConfirmed)) {
    std::abort();
  }
  if (const auto& quote = replies.Refusal()) {
    // The first octets of the masked view (with literals: of the refusing
    // line; else of some line read), shown: 200, or up to three fewer where
    // that cut would fall inside a UTF-8 sequence.
    const auto quotes = [&](const std::string& ALine) -> std::optional<std::string> {
      const std::size_t most = std::min(ALine.size(), cQuoted);
      for (std::size_t cut = most; cut + 3 >= most; --cut) {
        if (PlugboardFuzz::ShownReading(ALine.substr(0, cut)) == *quote) return ALine.substr(0, cut);
        if (cut == 0) break;
      }
      return std::nullopt;
    };
    const auto maskedView = [&](std::size_t AIndex) { return Masked(visible[AIndex], password, raw[AIndex].second); };
    std::optional<std::string> quoted;
    if (literals) {
      quoted = quotes(maskedView(*refusedAt));
    } else {
      for (std::size_t i = 0; i < visible.size() && !quoted; ++i) quoted = quotes(maskedView(i));
    }
    if (!quoted) std::abort();
    if (plainPassword && PlugboardFuzz::ShownHolds(*quoted, password)) std::abort();
  }
  return 0;
}
