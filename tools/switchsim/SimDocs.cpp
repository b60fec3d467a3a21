/*
 * Builds the simulator's help, version and man page texts. HelpText and ManPageSource share
 * UsageLines and SimOptionTable, so both show the same synopsis and options. The usage lines are
 * written out by hand, however, so a change to the option table does not reach them by itself.
 */
#include "SimDocs.h"

#include "OptionTable.h"
#include "SimOptions.h"
#include "ToolDocs.h"

namespace SwitchSim {

// Two entries: the first two literals have no comma between them and join into one line.
std::vector<std::string> UsageLines() {
  return {
      "plugboard-switchsim [--listen ADDR[:PORT]]... [--user USER] [--login-timeout SECONDS] "
      "[--login-attempts N] [--password-file FILE | --password PASSWORD]",
      "plugboard-switchsim --help | --version",
  };
}

std::string VersionText() { return std::string("plugboard-switchsim ") + PLUGBOARD_VERSION + "\n"; }

std::string HelpText() {
  return PlugboardCli::HelpUsage(UsageLines()) +
         "\n"
         "A simulated four-outlet power switch that speaks Telnet.\n"
         "\n" +
         PlugboardCli::HelpOptionList(SimOptionTable(), 30, 79) +
         "\n"
         "The password may also come from the environment variable PLUGBOARD_SWITCH_PASSWORD.\n"
         "Commands on the connection: login USER PASSWORD, port N 1, port N 0 (N = 1..4),\n"
         "status, help, quit. The log goes to standard output; passwords are never shown.\n";
}

std::string ManPageSource(std::string_view ATemplate) {
  const PlugboardCli::TManPart parts[] = {
      {"{{SYNOPSIS}}", PlugboardCli::ScdocSynopsis(UsageLines())},
      {"{{OPTIONS}}", PlugboardCli::ManOptionList(SimOptionTable())},
  };
  return PlugboardCli::FillManTemplate(ATemplate, parts);
}

}  // namespace SwitchSim
