// libFuzzer target for the tools' numbers: plain digits under a limit, seconds
// to the millisecond, and a port after a host. Input: one octet that chooses
// the parser (and the limit), then the text. Checks, besides the sanitizers,
// against a reading of the grammar written here with strings and a POSIX
// regular expression, never with the parsers themselves:
// - a text is accepted exactly when it is one to nine digits (seconds: up to
//   nine whole digits, a point, any digits) whose exact decimal value is
//   within the limit, compared digit by digit, so no overflow can hide;
// - an accepted number equals that exact value (seconds: truncated to the
//   millisecond, but 1 ms when above 0 and below 1 ms) and never exceeds its
//   limit; a port is 1-65535.

#include <regex.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HostText.h"
#include "NumberText.h"

namespace {

// The limits the tools pass, and the edges around them.
const unsigned long cLimits[] = {0,     1,     4,       9,         10,         999,        65535,    86400,
                                 99999, 3600000, 999999999, 1000000000, 0xFFFFFFFFUL, ULONG_MAX};

bool AllDigits(const std::string& AText) {
  for (const char c : AText) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A decimal without its leading zeros ("0" for none left).
std::string Exact(const std::string& ADigits) {
  const auto first = ADigits.find_first_not_of('0');
  return first == std::string::npos ? "0" : ADigits.substr(first);
}

// A <= B for decimals without leading zeros: fewer digits, or as many and not after.
bool NotAbove(const std::string& A, const std::string& B) {
  return A.size() < B.size() || (A.size() == B.size() && A <= B);
}

void Digits(const std::string& AText, unsigned long AMax) {
  const bool expected = !AText.empty() && AText.size() <= 9 && AllDigits(AText) &&
                        NotAbove(Exact(AText), std::to_string(AMax));
  unsigned long value = 0;
  const bool ok = PlugboardCli::ParseDigits(AText, AMax, value);
  if (ok != expected) std::abort();
  if (ok && (std::to_string(value) != Exact(AText) || value > AMax)) std::abort();
}

void Seconds(const std::string& AText) {
  static regex_t shape;
  static const bool compiled = regcomp(&shape, "^[0-9]{0,9}([.][0-9]*)?$", REG_EXTENDED | REG_NOSUB) == 0;
  if (!compiled) std::abort();
  // regexec reads up to the first NUL: a text holding one is no number anyway.
  bool expected = AText.find('\0') == std::string::npos && regexec(&shape, AText.c_str(), 0, nullptr, 0) == 0 &&
                  AText.find_first_of("0123456789") != std::string::npos;
  const auto point = AText.find('.');
  const std::string whole = Exact(AText.substr(0, point));
  const std::string fraction = point == std::string::npos ? "" : AText.substr(point + 1);
  // One day at most, exactly: 86400 with any digit but 0 after the point is more.
  expected = expected && NotAbove(whole, "86400") &&
             !(whole == "86400" && fraction.find_first_not_of('0') != std::string::npos);
  int ms = -1;
  const bool ok = PlugboardCli::ParseSeconds(AText, ms);
  if (ok != expected) std::abort();
  if (!ok) return;
  const std::string millis = (fraction + "000").substr(0, 3);
  long exact = std::stol(whole) * 1000 + std::stol(millis);
  // Above 0 but below a millisecond: the smallest time, 1 ms, never 0.
  if (exact == 0 && fraction.find_first_not_of('0') != std::string::npos) exact = 1;
  if (ms != exact || ms < 0 || ms > 86400 * 1000) std::abort();
}

void Port(const std::string& AText) {
  const bool expected = !AText.empty() && AText.size() <= 9 && AllDigits(AText) && Exact(AText) != "0" &&
                        NotAbove(Exact(AText), "65535");
  PlugboardCli::THostText host;
  std::string error;
  const bool ok = PlugboardCli::ParseHostText("switch:" + AText, PlugboardCli::prOptional, host, error);
  if (ok != expected) std::abort();
  if (ok && (host.fHost != "switch" || host.fKind != PlugboardCli::hkName || host.fPort == 0 ||
             std::to_string(host.fPort) != Exact(AText))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 1) return 0;
  const unsigned choice = AData[0];
  const std::string text(reinterpret_cast<const char*>(AData) + 1, ASize - 1);
  switch (choice % 4) {
    case 0:
      Digits(text, cLimits[(choice / 4) % (sizeof cLimits / sizeof cLimits[0])]);
      break;
    case 1:
      Seconds(text);
      break;
    case 2:
      Port(text);
      break;
    default:
      // Any limit: the first four octets give it, the rest is the text.
      if (text.size() >= 4) {
        unsigned long limit = 0;
        for (int i = 3; i >= 0; --i) limit = limit << 8 | static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
        Digits(text.substr(4), limit);
      }
      break;
  }
  return 0;
}
