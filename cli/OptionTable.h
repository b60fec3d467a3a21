#pragma once
// A table of command-line options: the tools' parsers read it (OptionParse.h),
// and it writes the option lists of --help and of the man pages, so the three
// cannot drift. No Qt, no state of its own.

#include <span>
#include <string>
#include <string_view>

namespace PlugboardCli {

struct TOption {
  int fId = 0;                  // the caller's key for this option
  std::string_view fLong;       // "password-script" (without "--")
  char fShort = 0;              // 'S', or 0 for none
  bool fTakesValue = false;
  std::string_view fValueName;  // "SECONDS"; shown when fTakesValue
  std::string_view fHelp;       // one sentence or a few
  std::string_view fDefault;    // shown as "(default X)" when not empty
};

/// "-S, --password-script=SCRIPT": how the option is written in help texts.
std::string OptionSynopsis(const TOption& AOption);

/// The --help option list: one entry per option, the synopsis and its help
/// wrapped at AWidth columns, the help starting at column AIndent.
std::string HelpOptionList(std::span<const TOption> ATable, std::size_t AIndent = 30, std::size_t AWidth = 79);

/// The same list as scdoc text for a man page's OPTIONS section: "*-S*,
/// *--password-script*=_SCRIPT_", then the help indented by a tab (a default
/// too long for a line in a literal block of its own). The man
/// pages are made from it at build time, so a page lists exactly what the
/// parser accepts.
std::string ManOptionList(std::span<const TOption> ATable);

/// Escapes scdoc's markup characters (*, _, \) in plain text.
std::string ScdocEscape(std::string_view AText);

/// Escapes AText for a scdoc literal block (```), where only \ is markup.
std::string ScdocLiteral(std::string_view AText);

}  // namespace PlugboardCli
