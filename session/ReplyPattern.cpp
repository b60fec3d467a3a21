#include "ReplyPattern.h"

#include <re2/re2.h>

#include <cstdlib>

#include "SessionDefaults.h"

namespace PlugboardSession {

std::unique_ptr<const re2::RE2> BuildLinePattern(std::string_view APattern, bool ACaseSensitive, bool ACaptures) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  options.set_case_sensitive(ACaseSensitive);
  options.set_never_capture(!ACaptures);
  options.set_log_errors(false);  // the tools report it, in their words
  return std::make_unique<const re2::RE2>(re2::StringPiece(APattern.data(), APattern.size()), options);
}

namespace {

// A reply pattern: case-insensitive, no groups.
std::unique_ptr<const re2::RE2> Build(std::string_view APattern) { return BuildLinePattern(APattern, false, false); }

}  // namespace

TReplyPattern::TReplyPattern() = default;
TReplyPattern::TReplyPattern(const TReplyPattern&) = default;
TReplyPattern& TReplyPattern::operator=(const TReplyPattern&) = default;
TReplyPattern::TReplyPattern(TReplyPattern&&) noexcept = default;
TReplyPattern& TReplyPattern::operator=(TReplyPattern&&) noexcept = default;
TReplyPattern::~TReplyPattern() = default;

bool TReplyPattern::Compile(std::string_view APattern, TReplyPattern& AResult, std::string& AError) {
  if (APattern.empty()) {
    AResult = TReplyPattern();
    return true;
  }
  // The default comes from the option tables and from the settings' own
  // default alike: compiled once per process.
  if (APattern == cRefusalPattern) {
    AResult = DefaultRefusal();
    return true;
  }
  if (APattern.size() > cMaxPattern) {
    AError = "longer than " + std::to_string(cMaxPattern) + " octets";
    return false;
  }
  std::unique_ptr<const re2::RE2> re = Build(APattern);
  if (!re->ok()) {
    AError = re->error();
    return false;
  }
  AResult.fRe = std::move(re);
  return true;
}

TReplyPattern TReplyPattern::DefaultRefusal() {
  static const TReplyPattern compiled = [] {
    TReplyPattern pattern;
    pattern.fRe = Build(cRefusalPattern);
    if (!pattern.fRe->ok()) std::abort();  // a fault of this program; the tests compile it
    return pattern;
  }();
  return compiled;
}

bool TReplyPattern::Matches(std::string_view ALine) const {
  return fRe && re2::RE2::PartialMatch(re2::StringPiece(ALine.data(), ALine.size()), *fRe);
}

}  // namespace PlugboardSession
