/*
 * Gives each log line one masked text and sends it to up to three places: standard error, the
 * debug file and the syslog sink. Write first decides from level, verbosity and quiet which of
 * them want the line, and returns before any formatting when none does. The secret is applied as
 * each line is written, so SetSecret has to come before the first line that could contain the
 * password.
 */
#include "FenceLog.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "SessionText.h"
#include "VisibleText.h"

namespace PlugboardFence {

namespace {

const char* LevelName(TLevel ALevel) {
  switch (ALevel) {
    case TLevel::lvDebug: return "DEBUG";
    case TLevel::lvInfo: return "INFO";
    case TLevel::lvWarning: return "WARNING";
    case TLevel::lvError: return "ERROR";
  }
  return "ERROR";
}

int SyslogLevel(TLevel ALevel) {
  switch (ALevel) {
    case TLevel::lvDebug: return LOG_DEBUG;
    case TLevel::lvInfo: return LOG_INFO;
    case TLevel::lvWarning: return LOG_WARNING;
    case TLevel::lvError: return LOG_ERR;
  }
  return LOG_ERR;
}

// Local time as the library's logging module writes it: 2026-12-16 12:51:11,123.
std::string Stamp() {
  // Seconds and milliseconds come from one reading of the clock; two readings could fall on either
  // side of a full second and give a stamp nearly a second off.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const long millis =
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + length, sizeof text - length, ",%03ld", millis);
  return text;
}

}  // namespace

// The text goes through "%s", so a percent sign in it is not taken as a format directive.
void WriteToSyslog(int APriority, const std::string& AText) {
  // Connected at the first line, so a run that logs nothing never opens /dev/log.
  static const bool opened = (::openlog("fence_plugboard", LOG_PID, LOG_DAEMON), true);
  (void)opened;
  ::syslog(APriority, "%s", AText.c_str());
}

TFenceLog::~TFenceLog() {
  if (fDebugFd >= 0) ::close(fDebugFd);
}

bool TFenceLog::OpenDebugFile(const std::string& APath) {
  // The new file is opened before the old one is closed, so a failure leaves the earlier file in
  // use. O_APPEND puts each write at the end of the file, and O_CLOEXEC keeps the descriptor from
  // programs the agent executes.
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return false;
  if (fDebugFd >= 0) ::close(fDebugFd);
  fDebugFd = fd;
  return true;
}

std::string TFenceLog::Format(TLevel ALevel, std::string_view AText) const {
  // The password first: once a control character in it is written out, it would no longer be found.
  return std::string(LevelName(ALevel)) + ": " + PlugboardSession::VisibleText(PlugboardSession::MaskSecret(AText, fSecret));
}

void TFenceLog::Write(TLevel ALevel, std::string_view AText) {
  const bool detail = ALevel == TLevel::lvDebug || ALevel == TLevel::lvInfo;
  // Quiet wins over verbose, but only on standard error. The debug file depends on neither.
  const bool toStderr = !fQuiet && (fVerbose || !detail);
  const bool toSyslog = fSyslog && (fVerbose || !detail);
  if (!toStderr && !toSyslog && fDebugFd < 0) return;
  const std::string formatted = Format(ALevel, AText);
  const std::string line = Stamp() + " " + formatted + "\n";
  if (toStderr) PlugboardSession::WriteAll(STDERR_FILENO, line);
  if (fDebugFd >= 0) PlugboardSession::WriteAll(fDebugFd, line);
  if (toSyslog) {
    // The priority carries the level; syslog adds its own time stamp.
    const std::string name = std::string(LevelName(ALevel)) + ": ";
    // Cuts off the level name that Format put in front: "ERROR: no answer" is sent as "no answer"
    // with level LOG_ERR.
    fSyslog(LOG_DAEMON | SyslogLevel(ALevel),
            formatted.starts_with(name) ? formatted.substr(name.size()) : formatted);
  }
}

}  // namespace PlugboardFence
