// plugboard-switchsim: a simulated four-outlet power switch for trying the panel
// without hardware. See --help.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "SimDocs.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "SimServer.h"

// Returns 2 for bad options or a password file that could not be read, 1 when an address cannot be
// listened on, 0 after the help or version text, and otherwise what Run returns.
int main(int argc, char** argv) {
  using namespace SwitchSim;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // getenv gives null when the variable is unset, so ParseOptions has to accept null.
  TParseResult parsed = ParseOptions(args, std::getenv(cPasswordEnv));
  if (!parsed.fError.empty()) {
    std::fprintf(stderr, "plugboard-switchsim: %s\n", parsed.fError.c_str());
    return 2;
  }
  TSimOptions& options = parsed.fOptions;
  if (options.fHelp) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options.fVersion) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  TCredentials credentials{options.fUser, {}, options.fLoginAttempts};
  if (options.fPasswordFile) {
    std::string error;
    if (!ReadPasswordFile(*options.fPasswordFile, credentials.fPassword, error)) {
      std::fprintf(stderr, "plugboard-switchsim: %s\n", error.c_str());
      return 2;
    }
  } else {
    // Dereferenced unchecked: when ParseOptions reports no error and there is no password file, it
    // must have set the password.
    credentials.fPassword = *options.fPassword;
  }

  TSimLog log(stdout);
  // With several switches every line says which one it is about.
  TSimServer server(std::move(credentials), log, options.fListen.size() > 1);
  server.SetLoginLimit(std::chrono::milliseconds(options.fLoginTimeoutMs));
  for (const TListenAddress& where : options.fListen) {
    std::string error;
    // One failed address ends the program even if earlier ones are already listening; Run is
    // reached only when every Listen has succeeded.
    if (!server.Listen(where.fAddress, where.fPort, error)) {
      std::fprintf(stderr, "plugboard-switchsim: %s\n", error.c_str());
      return 1;
    }
  }
  return server.Run();
}
