/*
 * Turns the finished result of one session into text for the status action, either plain lines or
 * one JSON object. Both forms walk the requested outlets in the order given and look each one up
 * in the result's states. They differ on failure: the plain form yields nothing, while the JSON
 * form still lists the outlets and adds the reason. Strings in the JSON pass through JsonString,
 * which relies on Utf8Length to decide what may be copied unchanged.
 */
#include "CtlStatus.h"

#include <cstdio>

namespace PlugboardCtl {

namespace {

using PlugboardSession::TSessionOutcome;

// The length of the valid UTF-8 sequence at AAt, or 0.
std::size_t Utf8Length(std::string_view AText, std::size_t AAt) {
  const auto octet = [&](std::size_t AIndex) { return static_cast<unsigned char>(AText[AIndex]); };
  const unsigned char lead = octet(AAt);
  std::size_t length = 0;
  unsigned int code = 0;
  // C0, C1 and anything above F4 cannot begin a valid sequence, and a stray continuation octet
  // ends in the last branch too.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0fu;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (AAt + length > AText.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((octet(AAt + k) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (octet(AAt + k) & 0x3fu);
  }
  // Overlong forms, surrogates and beyond U+10FFFF are not UTF-8.
  const unsigned int least[] = {0, 0, 0x80, 0x800, 0x10000};
  // least is indexed by length: E0 9F BF decodes to 7FF, below the 800 that three octets must
  // reach, so it is refused. ED A0 80 gives D800, a surrogate.
  if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view AText) {
  std::string out = "\"";
  for (std::size_t i = 0; i < AText.size();) {
    const auto c = static_cast<unsigned char>(AText[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c >= 0x80) {
      const std::size_t length = Utf8Length(AText, i);
      if (length == 0) {
        // Replaces one octet at a time, so a three-octet sequence cut after E2 82 gives two
        // replacement characters.
        out += "\\ufffd";
        ++i;
      } else {
        out.append(AText, i, length);
        i += length;
      }
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

std::string StatusLines(const PlugboardSession::THost& AHost, const std::vector<int>& AOutlets,
                        const PlugboardSession::TSessionResult& AResult) {
  if (AResult.fOutcome != TSessionOutcome::soDone) return "";
  std::string lines;
  for (const int outlet : AOutlets) {
    lines += AHost.fLabel + ": " + std::to_string(outlet) + " " +
             std::string(PlugboardSession::StateWord(AResult.fStates.State(outlet))) + "\n";
  }
  return lines;
}

std::string StatusJson(const PlugboardSession::THost& AHost, const std::vector<int>& AOutlets,
                       const PlugboardSession::TSessionResult& AResult) {
  const bool done = AResult.fOutcome == TSessionOutcome::soDone;
  std::string json = "{\"host\": " + JsonString(AHost.fLabel) + ", \"outlets\": {";
  for (std::size_t i = 0; i < AOutlets.size(); ++i) {
    // The states of a failed session are not consulted at all.
    const auto state = done ? AResult.fStates.State(AOutlets[i]) : PlugboardSession::TOutletState::osUnknown;
    json += (i > 0 ? ", " : "") + JsonString(std::to_string(AOutlets[i])) + ": " +
            JsonString(PlugboardSession::StateWord(state));
  }
  json += "}";
  if (!done) json += ", \"error\": " + JsonString(AResult.fFailure);
  return json + "}\n";
}

}  // namespace PlugboardCtl
