#include "SimOptions.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "NumberText.h"

namespace SwitchSim {

bool ParseListen(const std::string& AText, std::string& AAddress, std::uint16_t& APort) {
  std::string address = AText;
  std::uint16_t port = 1234;
  if (const auto colon = AText.rfind(':'); colon != std::string::npos) {
    address = AText.substr(0, colon);
    const std::string digits = AText.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    unsigned long value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value == 0 || value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
  }
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  AAddress = address;
  APort = port;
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
      if (!ParseListen(*value, where.fAddress, where.fPort)) {
        result.fError = "--listen wants an IPv4 address with an optional :PORT (1-65535), got '" + *value + "'";
        return result;
      }
      for (const TListenAddress& earlier : options.fListen) {
        if (earlier == where) {
          result.fError = "--listen " + where.fAddress + ":" + std::to_string(where.fPort) + " is given twice";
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
      "  --listen ADDR[:PORT]   IPv4 address and port to listen on (default 127.0.0.1:1234).\n"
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
