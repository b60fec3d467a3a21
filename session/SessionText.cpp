/*
 * Prepares text for people to read and writes octets to a descriptor. Switch lines are stripped of
 * their ends, shortened and made visible by QuotedLine; MaskSecret replaces a secret with "***",
 * and FailureLine folds a message into one line. Each function works on its arguments alone, with
 * no state shared between calls.
 */
#include "SessionText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "SessionDefaults.h"
#include "VisibleText.h"
#include "SwitchProtocol.h"

namespace PlugboardSession {

std::u16string FromUtf8(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size();) {
    const auto lead = static_cast<unsigned char>(AText[i]);
    // The lead octet's high bits tell how many octets follow; -1 marks one that cannot start a
    // sequence.
    const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
    char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1f : extra == 2 ? lead & 0x0f : lead & 0x07;
    bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < AText.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(AText[i + static_cast<std::size_t>(k)]);
      if ((next & 0xc0) != 0x80) good = false;
      code = (code << 6) | (next & 0x3f);
    }
    if (!good || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
      // A bad sequence costs one replacement character and one octet, so decoding resumes at the
      // very next octet and a valid character after a broken one is kept.
      out.push_back(u'\ufffd');
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      // UTF-16 needs a surrogate pair here: U+1F600 less 0x10000 is 0xf600, which gives 0xd83d and
      // 0xde00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (code & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string FailureLine(const std::string& AMessage) {
  std::string line;
  for (std::size_t i = 0; i < AMessage.size(); ++i) {
    // CR LF counts as one line end and becomes a single space, not two.
    if (AMessage[i] == '\r' && i + 1 < AMessage.size() && AMessage[i + 1] == '\n') {
      line += ' ';
      ++i;
    } else if (AMessage[i] == '\r' || AMessage[i] == '\n') {
      line += ' ';
    } else {
      line += AMessage[i];
    }
  }
  // As the failure box does: a full stop after anything above "." (letters, digits, "/", "?").
  if (PlugboardProtocol::TakesFullStop(std::string_view(line))) line += '.';
  return line;
}

namespace {

// How many octets at the end of AText begin ASecret, fewer than all of it: the
// longest such part. Knuth-Morris-Pratt over the last octets only, so a cut
// line costs its own length whatever the length of the secret.
std::size_t SecretBegunAtEnd(std::string_view AText, std::string_view ASecret) {
  if (ASecret.size() < 2) return 0;
  // One octet short of the secret, since the caller has already replaced whole occurrences.
  const std::size_t most = std::min(AText.size(), ASecret.size() - 1);
  const std::string_view prefix = ASecret.substr(0, most);
  AText = AText.substr(AText.size() - most);
  // border[i] is the length of the longest proper prefix of prefix[0..i] that also ends there. For
  // the secret "ababc" the prefix is "abab" and the borders are 0, 0, 1, 2; a text ending in
  // "xaba" then yields 3.
  std::vector<std::size_t> border(most, 0);
  for (std::size_t i = 1, k = 0; i < most; ++i) {
    while (k > 0 && prefix[i] != prefix[k]) k = border[k - 1];
    if (prefix[i] == prefix[k]) ++k;
    border[i] = k;
  }
  std::size_t matched = 0;
  for (const char c : AText) {
    while (matched > 0 && (matched == most || c != prefix[matched])) matched = border[matched - 1];
    if (c == prefix[matched]) ++matched;
  }
  return matched;
}

}  // namespace

std::string MaskSecret(std::string_view AText, std::string_view ASecret, bool ACut) {
  std::string out;
  if (ASecret.empty()) return std::string(AText);
  std::size_t start = 0;
  for (std::size_t at; (at = AText.find(ASecret, start)) != std::string_view::npos; start = at + ASecret.size()) {
    out.append(AText, start, at - start);
    out += "***";
  }
  const std::string_view rest = AText.substr(start);
  // Only a cut line can end partway through the secret. With the secret "abcd", the cut text "x
  // abcd y ab" becomes "x *** y ***"; uncut, its last "ab" stays.
  const std::size_t begun = ACut ? SecretBegunAtEnd(rest, ASecret) : 0;
  out.append(rest.substr(0, rest.size() - begun));
  if (begun > 0) out += "***";
  return out;
}

std::string_view WithoutLineEnd(std::string_view ALine) {
  while (!ALine.empty() && (ALine.back() == '\n' || ALine.back() == '\r' || ALine.back() == '\0')) ALine.remove_suffix(1);
  return ALine;
}

std::string QuotedLine(std::string_view ALine) {
  ALine = WithoutLineEnd(ALine);
  if (ALine.size() > cMaxQuoted) {
    // ALine[end] is the first octet left out. If a three-octet character starts at index 199,
    // ALine[200] is a continuation octet, so end moves back to 199 and the character is dropped
    // whole.
    std::size_t end = cMaxQuoted;
    // Back to the start of a UTF-8 sequence, when the cut falls inside one.
    for (std::size_t back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(ALine[end]) & 0xc0) == 0x80; ++back) {
      --end;
    }
    ALine = ALine.substr(0, end);
  }
  return VisibleText(ALine);
}

void WriteAll(int AFd, std::string_view AOctets) {
  while (AFd >= 0 && !AOctets.empty()) {
    // write may take only part of the octets, so the loop goes on with the rest. An interrupted
    // call is repeated; any other error, or a result of 0, drops what remains without telling the
    // caller.
    const ssize_t written = ::write(AFd, AOctets.data(), AOctets.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    AOctets.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace PlugboardSession
