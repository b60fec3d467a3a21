#include "CtlPassword.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <cstring>

#include "LoginLine.h"

namespace PlugboardCtl {

std::string PasswordFileWarning(const std::string& APath) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0 || (info.st_mode & S_IROTH) == 0) return {};
  return "warning: password file '" + APath + "' can be read by others; make it readable by its owner only (chmod o-r)";
}

namespace {

// The terminal's mode before the prompt, for the signal handler: a process
// ended at the prompt must not leave the terminal without echo.
termios gSavedMode{};
volatile sig_atomic_t gModeSaved = 0;
constexpr int cPromptSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RestoreTerminalAndDie(int ASignal) {
  if (gModeSaved != 0) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedMode);
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, "\n", 1);
  // SA_RESETHAND put the default action back: the signal, raised again, ends
  // the process as it would have without the prompt.
  ::raise(ASignal);
}

// Catches the prompt's signals while it lives; puts the old actions back.
class TPromptSignals {
 public:
  TPromptSignals() {
    struct sigaction action {};
    action.sa_handler = RestoreTerminalAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(cPromptSignals); ++i) ::sigaction(cPromptSignals[i], &action, &fOld[i]);
  }
  ~TPromptSignals() {
    for (std::size_t i = 0; i < std::size(cPromptSignals); ++i) ::sigaction(cPromptSignals[i], &fOld[i], nullptr);
    gModeSaved = 0;
  }
  TPromptSignals(const TPromptSignals&) = delete;
  TPromptSignals& operator=(const TPromptSignals&) = delete;

 private:
  struct sigaction fOld[std::size(cPromptSignals)] {};
};

}  // namespace

bool AskPassword(std::string& APassword, bool* AEnded) {
  if (AEnded != nullptr) *AEnded = false;
  if (::isatty(STDIN_FILENO) != 1) return false;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  quiet.c_lflag |= ECHONL;
  gSavedMode = saved;
  gModeSaved = 1;
  const TPromptSignals signals;
  static constexpr char cPrompt[] = "Password: ";
  [[maybe_unused]] const auto shown = ::write(STDERR_FILENO, cPrompt, sizeof cPrompt - 1);
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return false;
  std::string line;
  bool ended = false;
  for (char c; !ended;) {
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') {
      ended = got > 0;
      break;
    }
    line += c;
  }
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!ended) {
    // Ctrl-D: the prompt's line is ended here, since no Enter ended it.
    [[maybe_unused]] const auto newline = ::write(STDERR_FILENO, "\n", 1);
    if (AEnded != nullptr) *AEnded = true;
    return false;
  }
  // The line end as a file's: a CR before it goes too.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  APassword = std::move(line);
  return true;
}

namespace {

// The password as found, or why it cannot go into the login line (never quoting it).
bool Checked(std::string APassword, const std::string& AWhere, std::string& AInto, std::string& AError) {
  AError = PlugboardSession::LoginValueFault(APassword, "the password " + AWhere);
  if (!AError.empty()) return false;
  AInto = std::move(APassword);
  return true;
}

}  // namespace

bool FindPassword(const std::optional<std::string>& AFile, const char* AEnv, bool AMayAsk, std::string& APassword,
                  std::string& AError) {
  std::string password;
  if (AFile) {
    return ReadPasswordFile(*AFile, password, AError) &&
           Checked(std::move(password), "in '" + *AFile + "'", APassword, AError);
  }
  if (AEnv != nullptr) return Checked(AEnv, std::string("in ") + cPasswordEnv, APassword, AError);
  bool ended = false;
  if (AMayAsk && AskPassword(password, &ended)) return Checked(std::move(password), "typed", APassword, AError);
  if (ended) {
    AError = "no password given";
    return false;
  }
  AError = std::string("no password: use --password-file FILE or set ") + cPasswordEnv +
           (AMayAsk ? " (or run on a terminal to be asked)" : "");
  return false;
}

}  // namespace PlugboardCtl
