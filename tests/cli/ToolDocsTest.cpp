// Usage lines for --help and a man page's synopsis, and a man page's template filled in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolDocs.h"

namespace {

TEST(ToolDocs, UsageLinesForHelpAndForTheSynopsis) {
  const std::vector<std::string> lines{"tool --host HOST[:PORT] [OPTION...] *", "tool --help"};
  EXPECT_EQ(PlugboardCli::HelpUsage(lines), "Usage: tool --host HOST[:PORT] [OPTION...] *\n"
                                            "       tool --help\n");
  // Names and options bold, placeholders underlined, markup escaped, a blank line between.
  EXPECT_EQ(PlugboardCli::ScdocSynopsis(lines), "*tool* *--host* _HOST_[:_PORT_] [_OPTION_...] \\*\n"
                                                "\n"
                                                "*tool* *--help*\n");
}

TEST(ToolDocs, OnlyLinesThatAreAMarkAreReplaced) {
  const PlugboardCli::TManPart parts[] = {{"{{A}}", "first\nsecond\n"}, {"{{B}}", ""}};
  EXPECT_EQ(PlugboardCli::FillManTemplate("head\n{{A}}\n  {{A}}\nsee {{B}}\n{{B}}\ntail", parts),
            "head\nfirst\nsecond\n  {{A}}\nsee {{B}}\ntail\n");
}

}  // namespace
