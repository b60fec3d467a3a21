// Host texts as users give them to the tools, and the way back.

#include <gtest/gtest.h>

#include <string>

#include "HostText.h"

namespace {

using PlugboardCli::hkIPv4;
using PlugboardCli::hkIPv6;
using PlugboardCli::hkName;
using PlugboardCli::HostPortText;
using PlugboardCli::ParseHostText;
using PlugboardCli::prNone;
using PlugboardCli::prOptional;
using PlugboardCli::THostText;

// One accepted text with the whole result it must give, compared in one go as kind, host and port.
// A port of 0 in the result means that the text named none; it can mean nothing else, since a
// written ":0" is refused.
struct TGoodRow {
  std::string fText;
  THostText fExpected;
};

// The rows pin what the parser keeps and what it drops. Brackets are stripped, so "[::1]:23" gives
// host "::1" and port 23, while letter case, a trailing dot and a zone stay as written. An IPv6
// address without brackets is taken whole, with none of its colons read as the start of a port, so
// a port on such an address needs the brackets.
TEST(HostText, TakesNamesAddressesAndPorts) {
  // "lo" exists in every network namespace, so it serves as a zone anywhere.
  const TGoodRow rows[] = {
      {"switch", {hkName, "switch", 0}},
      {"switch.example.net:1234", {hkName, "switch.example.net", 1234}},
      {"pdu-1_a.example.", {hkName, "pdu-1_a.example.", 0}},
      {"Switch01", {hkName, "Switch01", 0}},
      {"192.0.2.1", {hkIPv4, "192.0.2.1", 0}},
      {"192.0.2.1:65535", {hkIPv4, "192.0.2.1", 65535}},
      {"0.0.0.0:1", {hkIPv4, "0.0.0.0", 1}},
      {"[2001:db8::1]:1234", {hkIPv6, "2001:db8::1", 1234}},
      {"[::1]", {hkIPv6, "::1", 0}},
      {"[::1]:23", {hkIPv6, "::1", 23}},
      {"2001:db8::1", {hkIPv6, "2001:db8::1", 0}},
      {"2001:DB8::A", {hkIPv6, "2001:DB8::A", 0}},
      {"::1", {hkIPv6, "::1", 0}},
      {"::", {hkIPv6, "::", 0}},
      {"::ffff:192.0.2.1", {hkIPv6, "::ffff:192.0.2.1", 0}},
      {"fe80::1%lo", {hkIPv6, "fe80::1%lo", 0}},
      {"[fe80::1%lo]:1234", {hkIPv6, "fe80::1%lo", 1234}},
      {"fe80::1%1", {hkIPv6, "fe80::1%1", 0}},  // lo is interface 1
      {"[::1%1]:1234", {hkIPv6, "::1%1", 1234}},
      {"ff02::1%lo", {hkIPv6, "ff02::1%lo", 0}},
  };
  for (const TGoodRow& row : rows) {
    SCOPED_TRACE(row.fText);
    // A fresh result for each row, so that a value left by the row before cannot make this one
    // pass.
    THostText host;
    std::string error;
    // EXPECT and not ASSERT: a row that fails still lets the rows after it run, and the parser's
    // own error is printed with the failure.
    EXPECT_TRUE(ParseHostText(row.fText, prOptional, host, error)) << error;
    EXPECT_EQ(host, row.fExpected);
  }
}

// One refused text with its complete error message. The message quotes the text in escaped form
// and, when it is long, shortened, so the quoting is tested along with the reason.
struct TBadRow {
  std::string fText;
  std::string fError;
};

// The rows also settle which reason wins when several could apply. The first ']' closes the
// bracket, so "[[::1]]" is refused for the ']' after it and "[::1]:1234]" for its port. Two colons
// outside brackets make a text an IPv6 attempt, so "switch:1234:5" is not reported as a bad port.
// "127.1", "0x7f.1" and "2130706433" are short or numeric forms that inet_aton would accept as
// IPv4; here they are neither addresses nor names.
TEST(HostText, RefusesMalformedTextsNamingThem) {
  // One character more than the 63 that DNS allows in a label.
  const std::string longLabel(64, 'a');
  // 126 + 1 + 127 characters. This is below the 300 at which a text is refused for its length
  // alone, so the row expects the error about the form of the name.
  const std::string longName = std::string(126, 'a') + "." + std::string(127, 'b');  // 254
  // One character over the limit of 300. The expected error is the one about length, although a
  // label of 301 characters is no valid host name either, so the length has to be judged first.
  const std::string overlong(301, 'x');
  // Texts that hold a NUL are built with an explicit length, because a plain literal would end at
  // the first NUL. In the "2001::8b" row the length is 8 + 3 + 1 = 12, and its literal is split
  // before the "1" because "\01" would be read as a single octal escape. A quoted text longer than
  // the cut is expected as its first 60 characters and "...".
  const TBadRow rows[] = {
      {"", "host '': no host given"},
      {"[::1", "host '[::1': no ']' closes the '['"},
      {"[2001:db8::1:1234", "host '[2001:db8::1:1234': no ']' closes the '['"},
      {"[::1]:0", "host '[::1]:0': the port must be a number 1-65535"},
      {"[::1]:65536", "host '[::1]:65536': the port must be a number 1-65535"},
      {"[::1]:", "host '[::1]:': the port must be a number 1-65535"},
      {"switch:0", "host 'switch:0': the port must be a number 1-65535"},
      {"switch:99999", "host 'switch:99999': the port must be a number 1-65535"},
      {"switch:", "host 'switch:': the port must be a number 1-65535"},
      {"switch:12a", "host 'switch:12a': the port must be a number 1-65535"},
      {"switch:-1", "host 'switch:-1': the port must be a number 1-65535"},
      {"switch:+1", "host 'switch:+1': the port must be a number 1-65535"},
      {"192.0.2.1:1234567890", "host '192.0.2.1:1234567890': the port must be a number 1-65535"},
      {"[::1]x", "host '[::1]x': only ':PORT' may follow ']'"},
      {"[::1]1234", "host '[::1]1234': only ':PORT' may follow ']'"},
      {"[::1]:1234]", "host '[::1]:1234]': the port must be a number 1-65535"},
      {"[]:1234", "host '[]:1234': no address in the brackets"},
      {"[switch]:1234", "host '[switch]:1234': not a valid IPv6 address"},
      {"[192.0.2.1]", "host '[192.0.2.1]': not a valid IPv6 address"},
      {"[[::1]]", "host '[[::1]]': only ':PORT' may follow ']'"},
      {"fe80::1%nosuch0", "host 'fe80::1%nosuch0': no network interface 'nosuch0' for the zone"},
      {"[fe80::1%nosuch0]:1234", "host '[fe80::1%nosuch0]:1234': no network interface 'nosuch0' for the zone"},
      {"fe80::1%", "host 'fe80::1%': no zone after '%'"},
      {"::1%lo", "host '::1%lo': a zone by name only on a link-local address (fe80::/10); give the interface's number"},
      {"[2001:db8::1%lo]:1234", "host '[2001:db8::1%lo]:1234': a zone by name only on a link-local address "
                                "(fe80::/10); give the interface's number"},
      {"fe80::1%99999", "host 'fe80::1%99999': no network interface '99999' for the zone"},
      {"fe80::1%averyveryverylongname", "host 'fe80::1%averyveryverylongname': no network interface "
                                        "'averyveryverylongname' for the zone"},
      {"2001:db8::g", "host '2001:db8::g': not a valid IPv6 address"},
      {"2001:db8::1:", "host '2001:db8::1:': not a valid IPv6 address"},
      {"switch:1234:5", "host 'switch:1234:5': not a valid IPv6 address"},
      {"]", "host ']': not a host name, an IPv4 address or an IPv6 address"},
      {"256.1.1.1", "host '256.1.1.1': not an IPv4 address of four numbers 0-255"},
      {"1.2.3", "host '1.2.3': not an IPv4 address of four numbers 0-255"},
      {"1.2.3.4.5:1234", "host '1.2.3.4.5:1234': not an IPv4 address of four numbers 0-255"},
      {"127.1", "host '127.1': not an IPv4 address of four numbers 0-255"},
      {"0x7f.1", "host '0x7f.1': not an IPv4 address of four numbers 0-255"},
      {"2130706433", "host '2130706433': not an IPv4 address of four numbers 0-255"},
      {":1234", "host ':1234': no host before the ':'"},
      {"a b", "host 'a b': not a host name, an IPv4 address or an IPv6 address"},
      {"sw/1", "host 'sw/1': not a host name, an IPv4 address or an IPv6 address"},
      {"sw..x", "host 'sw..x': not a host name, an IPv4 address or an IPv6 address"},
      {".sw", "host '.sw': not a host name, an IPv4 address or an IPv6 address"},
      {"sw.example..", "host 'sw.example..': not a host name, an IPv4 address or an IPv6 address"},
      {"sw\xC3\xA9", "host 'sw\\xC3\\xA9': not a host name, an IPv4 address or an IPv6 address"},
      // A line break never reaches an error message (or a log) as it is.
      {"sw\r\nport 2 0", "host 'sw\\x0D\\x0Aport 2 0': not a host name, an IPv4 address or an IPv6 address"},
      {std::string("sw\0x", 4), "host 'sw\\x00x': not a host name, an IPv4 address or an IPv6 address"},
      // Found by fuzz/host_text_fuzz: the C library reads an address only up to a NUL.
      {std::string("2001::8b\0\0\0" "1", 12), "host '2001::8b\\x00\\x00\\x001': not a valid IPv6 address"},
      {std::string("[::1\0]:1234", 11), "host '[::1\\x00]:1234': not a valid IPv6 address"},
      {std::string("fe80::1%lo\0x", 12), "host 'fe80::1%lo\\x00x': no network interface 'lo\\x00x' for the zone"},
      {std::string("192.0.2.1\0x", 11), "host '192.0.2.1\\x00x': not a host name, an IPv4 address or an IPv6 address"},
      // Found by fuzz/host_text_fuzz: the kernel reads "lo:..." as an alias of lo.
      {"fe80::1%lo:1]::1M", "host 'fe80::1%lo:1]::1M': no network interface 'lo:1]::1M' for the zone"},
      {"fe80::1%lo:0", "host 'fe80::1%lo:0': no network interface 'lo:0' for the zone"},
      {longLabel + ".example", "host '" + longLabel.substr(0, 60) +
                                   "...': not a host name, an IPv4 address or an IPv6 address"},
      {longName, "host '" + longName.substr(0, 60) + "...': not a host name, an IPv4 address or an IPv6 address"},
      {overlong, "host '" + overlong.substr(0, 60) + "...': longer than 300 characters"},
  };
  for (const TBadRow& row : rows) {
    // PrintToString escapes the NULs and line breaks that some rows contain, so the trace stays
    // readable.
    SCOPED_TRACE(testing::PrintToString(row.fText));
    // Filled with values that differ from an empty result, so that any write by a failing parse
    // shows up in the last check, even one that only clears a field.
    THostText host{hkName, "untouched", 7};
    std::string error;
    EXPECT_FALSE(ParseHostText(row.fText, prOptional, host, error));
    EXPECT_EQ(error, row.fError);
    EXPECT_EQ(host, (THostText{hkName, "untouched", 7}));  // a failure leaves the result alone
  }
}

// With prNone the same forms of host are accepted as long as no port follows. The colons of a bare
// IPv6 address do not count as a port, and brackets may still be used without one.
TEST(HostText, WhereNoPortMayBeGivenTheHostStandsAlone) {
  const TGoodRow good[] = {
      {"switch", {hkName, "switch", 0}},
      {"192.0.2.1", {hkIPv4, "192.0.2.1", 0}},
      {"[::1]", {hkIPv6, "::1", 0}},
      {"2001:db8::1", {hkIPv6, "2001:db8::1", 0}},
  };
  for (const TGoodRow& row : good) {
    SCOPED_TRACE(row.fText);
    THostText host;
    std::string error;
    EXPECT_TRUE(ParseHostText(row.fText, prNone, host, error)) << error;
    EXPECT_EQ(host, row.fExpected);
  }
  const TBadRow bad[] = {
      {"switch:1234", "host 'switch:1234': no port may be given here"},
      {"192.0.2.1:23", "host '192.0.2.1:23': no port may be given here"},
      {"[::1]:1234", "host '[::1]:1234': no port may be given here"},
      // Malformed first, whatever the rule.
      {"[::1", "host '[::1': no ']' closes the '['"},
  };
  // The last row shows the order of the checks: an unclosed bracket is reported as such, not as a
  // port in the wrong place.
  for (const TBadRow& row : bad) {
    SCOPED_TRACE(row.fText);
    THostText host;
    std::string error;
    EXPECT_FALSE(ParseHostText(row.fText, prNone, host, error));
    EXPECT_EQ(error, row.fError);
  }
}

// HostPortText takes a host without brackets and adds them where the host is an IPv6 address.
// Without them "::1" and 1234 would become "::1:1234", which is itself a valid IPv6 address with
// no port. Parsing the text strips the brackets again and gives back the same host and port.
TEST(HostText, HostAndPortAreWrittenSoTheyParseBack) {
  struct TRow {
    std::string fHost;
    std::uint16_t fPort;
    std::string fText;
  };
  const TRow rows[] = {
      {"switch", 1234, "switch:1234"},
      {"192.0.2.1", 23, "192.0.2.1:23"},
      {"::1", 1234, "[::1]:1234"},
      {"2001:db8::1", 65535, "[2001:db8::1]:65535"},
      {"fe80::1%lo", 1, "[fe80::1%lo]:1"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.fText);
    EXPECT_EQ(HostPortText(row.fHost, row.fPort), row.fText);
    THostText back;
    std::string error;
    // ASSERT, because the comparisons below mean nothing unless the parse filled the result. A
    // failure here ends the test, including the rows that remain.
    ASSERT_TRUE(ParseHostText(row.fText, prOptional, back, error)) << error;
    EXPECT_EQ(back.fHost, row.fHost);
    EXPECT_EQ(back.fPort, row.fPort);
  }
}

}  // namespace
