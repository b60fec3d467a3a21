#include "SimOptions.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "NumberText.h"
#include "HostText.h"

namespace SwitchSim {

bool ParseListen(const std::string& AText, std::string& AAddress, std::uint16_t& APort, std::string* AWhy) {
  PlugboardCli::THostText host;
  std::string why;
  if (!PlugboardCli::ParseHostText(AText, PlugboardCli::prOptional, host, why)) {
    if (AWhy != nullptr) *AWhy = why;
    return false;
  }
  // A name could stand for several addresses, or none: a switch listens on one address.
  if (host.fKind == PlugboardCli::hkName) {
    if (AWhy != nullptr) *AWhy = "'" + host.fHost + "' is a name, not an IPv4 or IPv6 address";
    return false;
  }
  AAddress = host.fHost;
  APort = host.fPort != 0 ? host.fPort : 1234;
  return true;
}

TParseResult ParseOptions(const std::vector<std::string>& AArgs, const char* AEnvPassword) {
  TParseResult result;
  TSimOptions& options = result.fOptions;
  if (AEnvPassword != nullptr) options.fPassword = AEnvPassword;
  bool passwordOnCommandLine = false;

  for (std::size_t i = 0; i < AArgs.size(); ++i) {
    std::string name = AArgs[i];
    std::optional<std::string> value;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "--help" || name == "-h") {
      if (value) { result.fError = "--help takes no value"; return result; }
      options.fHelp = true;
      continue;
    }
    if (name != "--listen" && name != "--user" && name != "--password" && name != "--password-file" &&
        name != "--login-timeout") {
      result.fError = "unknown option '" + name + "' (try --help)";
      return result;
    }
    if (!value) {
      if (i + 1 >= AArgs.size()) { result.fError = name + " needs a value"; return result; }
      value = AArgs[++i];
    }
    if (name == "--listen") {
      TListenAddress where;
      std::string why;
      if (!ParseListen(*value, where.fAddress, where.fPort, &why)) {
        result.fError = "--listen: " + why + " (want ADDR[:PORT], an IPv6 ADDR in brackets: [::1]:1234)";
        return result;
      }
      for (const TListenAddress& earlier : options.fListen) {
        if (earlier == where) {
          result.fError = "--listen " + PlugboardCli::HostPortText(where.fAddress, where.fPort) + " is given twice";
          return result;
        }
      }
      options.fListen.push_back(std::move(where));
    } else if (name == "--user") {
      options.fUser = *value;
    } else if (name == "--login-timeout") {
      int ms = 0;
      if (!PlugboardCli::ParseSeconds(*value, ms) || ms == 0) {
        result.fError = "--login-timeout wants seconds above 0 (at most 86400, e.g. 0.5), got '" + *value + "'";
        return result;
      }
      options.fLoginTimeoutMs = ms;
    } else {
      // The two command-line forms exclude each other; either one beats the environment.
      if (passwordOnCommandLine) {
        result.fError = "give the password only once (--password or --password-file)";
        return result;
      }
      passwordOnCommandLine = true;
      if (name == "--password") {
        options.fPassword = *value;
      } else {
        options.fPassword.reset();
        options.fPasswordFile = *value;
      }
    }
  }
  if (options.fListen.empty()) options.fListen.push_back({"127.0.0.1", 1234});
  if (!options.fHelp && !options.fPassword && !options.fPasswordFile) {
    result.fError = std::string("no password given: set ") + cPasswordEnv +
                    ", or use --password-file FILE or --password PASSWORD";
  }
  return result;
}

bool ReadPasswordFile(const std::string& APath, std::string& APassword, std::string& AError) {
  std::ifstream file(APath, std::ios::binary);
  if (!file) {
    AError = "cannot read password file '" + APath + "': " + std::strerror(errno);
    return false;
  }
  std::string line;
  std::getline(file, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  APassword = line;
  return true;
}

std::string HelpText() {
  return
      "Usage: plugboard-switchsim [--listen ADDR[:PORT]]... [--user USER] [--login-timeout SECONDS]\n"
      "                           (--password-file FILE | --password PASSWORD)\n"
      "\n"
      "A simulated four-outlet power switch that speaks Telnet.\n"
      "\n"
      "  --listen ADDR[:PORT]   IPv4 or IPv6 address and port to listen on (default\n"
      "                         127.0.0.1:1234); an IPv6 address with a port in brackets,\n"
      "                         [::1]:1234, without one bare or in brackets.\n"
      "                         Given more than once, one process simulates several switches,\n"
      "                         each with its own four outlets, and every log line of a switch\n"
      "                         starts with its ADDR:PORT.\n"
      "  --user USER            user name that login accepts (default admin)\n"
      "  --password-file FILE   read the password from the first line of FILE\n"
      "  --password PASSWORD    the password (visible in the process list; prefer the others)\n"
      "  --login-timeout SECONDS\n"
      "                         a connection that has not logged in within SECONDS is closed\n"
      "                         (default 60), so idle clients cannot take every place\n"
      "                         (64 connections per switch)\n"
      "  --help                 show this text\n"
      "\n"
      "The password may also come from the environment variable PLUGBOARD_SWITCH_PASSWORD.\n"
      "Commands on the connection: login USER PASSWORD, port N 1, port N 0 (N = 1..4),\n"
      "status, help, quit. The log goes to standard output; passwords are never shown.\n";
}

}  // namespace SwitchSim
