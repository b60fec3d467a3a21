/*
 * Builds the agent's texts as plain strings: the XML for the fencer, the --help page and the
 * version. The XML is made by walking the option table and the action list, so a row added to
 * either appears without a change here, and text from the rows passes through one escaping helper
 * on its way in. The help page takes its options from the same table in the command line parser's
 * form. The long description and the closing paragraphs of the help are fixed text: a change in
 * the agent's behaviour has to be carried into them by hand.
 */
#include "FenceDocs.h"

#include "FenceActions.h"
#include "FenceOptionTable.h"

namespace PlugboardFence {

namespace {

// Goes into an attribute of the root element, unlike the long description, which is element text;
// MetadataXml escapes both.
constexpr const char* cShortDesc = "Fence agent for Plugboard networked power switches over Telnet";

// Plain words: the metadata shows it in cluster tools, the man page in DESCRIPTION.
constexpr const char* cLongDesc =
    "fence_plugboard switches outlets of a Plugboard four-outlet power switch, so that a cluster can cut the "
    "power of a node that stopped answering. It opens one Telnet connection, writes the login line and one "
    "line per outlet (port N 0 for off, port N 1 for on), waits until the switch is quiet and closes. A reboot "
    "writes the offs, waits power_wait seconds and writes the ons on the same connection. "
    "The switch's replies decide, each line read as a terminal shows it: a line that matches refusal_pattern (by "
    "default every error reply, such as a wrong password's or a wrong outlet's) fails the action, monitor "
    "included, so a device that cannot log in fails at start. With login_ok_pattern the outlet lines wait for the "
    "login's answer. With state_pattern each outlet line must be confirmed by a reply that says its outlet is in the "
    "wanted state, a reply that says the other state fails at once, and the agent closes as soon as all are "
    "confirmed. With status_command as well, off, on and reboot read the state back until it is as wanted or "
    "power_timeout ends, as the fence-agents library does, and the agent offers status, list and list-status. "
    "WARNING: without state_pattern, exit code 0 means the lines were written and none was refused, not "
    "that an outlet is verified off: a switch that says nothing at all, or words a refusal that the pattern "
    "does not match, is not detected. Give the cluster the outlet of each node with pcmk_host_map, and check "
    "the wiring by hand.";

// Works byte by byte in a single pass, so the ampersand of an entity just written is not escaped
// again, and the bytes of UTF-8 text pass through unchanged. Both quote characters are replaced
// because results also go inside attribute values. The angle brackets of the named groups in the
// state_pattern help would otherwise be read as tags.
std::string Xml(std::string_view AText) {
  std::string out;
  for (const char c : AText) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The library's type for each content.
const char* ContentType(TContent AContent) {
  // With no default label, a compiler that checks enum switches can point out a content added
  // without a type here; the return below covers values outside the enumerators. Outlets are a
  // string because plug may be a list such as 1,3.
  switch (AContent) {
    case TContent::ctPort: return "integer";
    case TContent::ctSeconds:
    case TContent::ctTimeLimit: return "second";
    case TContent::ctBoolean: return "boolean";
    case TContent::ctString:
    case TContent::ctHost:
    case TContent::ctPattern:
    case TContent::ctStates:
    case TContent::ctLine:
    case TContent::ctOutlets: return "string";
  }
  return "string";
}

// AMark is inserted as it stands, so the caller supplies its leading space and escapes what it
// holds. Apart from the name and the mark, everything comes from AOption, which keeps the entries
// for an option's new and old name alike.
std::string Parameter(const TFenceOption& AOption, std::string_view AName, std::string_view AMark) {
  std::string xml = "\t<parameter name=\"" + Xml(AName) + "\" unique=\"0\" required=\"" +
                    (AOption.fRequired ? "1" : "0") + "\"" + std::string(AMark) + ">\n";
  // The synopsis is that of the command line, so the entry for the old name ipaddr still shows the
  // long option ip.
  xml += "\t\t<getopt mixed=\"" + Xml(GetoptMixed(AOption)) + "\" />\n";
  xml += "\t\t<content type=\"" + std::string(ContentType(AOption.fContent)) + "\"";
  // An option without a default gets no default attribute rather than an empty one: delay has
  // default 0, login_ok_pattern has none.
  if (!AOption.fDefault.empty()) xml += " default=\"" + Xml(AOption.fDefault) + "\"";
  xml += " />\n";
  xml += "\t\t<shortdesc lang=\"en\">" + Xml(AOption.fHelp) + "</shortdesc>\n";
  xml += "\t</parameter>\n";
  return xml;
}

}  // namespace

// AStatus changes only the list of actions. The parameters are the same either way, so
// status_command can be found in the metadata before it has been set.
std::string MetadataXml(bool AStatus) {
  std::string xml = "<?xml version=\"1.0\" ?>\n";
  xml += "<resource-agent name=\"" + std::string(cAgent) + "\" shortdesc=\"" + Xml(cShortDesc) + "\" >\n";
  xml += "<longdesc>" + Xml(cLongDesc) + "</longdesc>\n";
  // Empty: the project has no home page yet.
  xml += "<vendor-url></vendor-url>\n";
  xml += "<parameters>\n";
  for (const TFenceOption& option : FenceOptions()) {
    if (option.fOldName.empty()) {
      xml += Parameter(option, option.fName, "");
    } else {
      // An option with an old name is listed twice, so that both spellings are declared: plug,
      // which obsoletes port, and then port, marked deprecated.
      xml += Parameter(option, option.fName, " obsoletes=\"" + Xml(option.fOldName) + "\"");
      xml += Parameter(option, option.fOldName, " deprecated=\"1\"");
    }
  }
  xml += "</parameters>\n";
  xml += "<actions>\n";
  for (const TFenceActionRow& action : FenceActions()) {
    // Without AStatus this leaves out status, list and list-status, so six of the nine actions
    // remain.
    if (action.fReadsStates && !AStatus) continue;
    // Only the row for on sets fNotAutomatic; for the other actions the attribute is left out, not
    // written as 1.
    xml += "\t<action name=\"" + Xml(action.fName) + "\"" + (action.fNotAutomatic ? " automatic=\"0\"/>\n" : " />\n");
  }
  xml += "</actions>\n";
  xml += "</resource-agent>\n";
  return xml;
}

std::string HelpText() {
  const std::vector<PlugboardCli::TOption> table = CommandLineTable();
  // The leading std::string makes each + append to a string, as two plain literals cannot be
  // added.
  return std::string("Usage:\n\t") + cAgent + " [options]\n" +
         "Options:\n" + PlugboardCli::HelpOptionList(table, 35, 79) +
         "\n"
         "With no arguments the options are read from standard input, one name=value a\n"
         "line, as a cluster's fencer writes them; the names are those of the metadata\n"
         "(" + cAgent + " -o metadata). A password given with -p shows in the process\n"
         "list until the agent has overwritten it: prefer password= on standard input or\n"
         "a password script (-S).\n"
         "\n"
         "The switch's replies decide, each line read as a terminal shows it: a line that\n"
         "matches --refusal-pattern fails the action (monitor too); with --state-pattern\n"
         "every outlet line must be confirmed within shell_timeout by a reply that says its\n"
         "outlet is in the wanted state, and one that says the other state fails at once.\n"
         "With --status-command as well, off, on and reboot read the state back (the status\n"
         "command at most once a second until as wanted, or power_timeout), and status, list\n"
         "and list-status work; without it they fail, naming what to set.\n"
         "\n"
         "WARNING: without --state-pattern, exit code 0 means the lines were written and\n"
         "none was refused, not that an outlet is verified off: a switch that says\n"
         "nothing, or refuses in words the pattern does not match, is not detected. Map\n"
         "the cluster's nodes to outlets with pcmk_host_map.\n"
         "\n"
         "Exit code: 0 success (status: on), 1 any failure, 2 status: off.\n";
}

// Brings its own newline, as the help and the metadata do.
std::string VersionText() { return std::string(PLUGBOARD_VERSION) + "\n"; }

}  // namespace PlugboardFence
