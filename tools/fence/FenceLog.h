#pragma once
// The agent's log lines in the fence-agents library's shape,
// "YYYY-MM-DD HH:MM:SS,mmm LEVEL: TEXT", on standard error (the fencer's log)
// and appended to the debug file; and, as the library does, to syslog, where
// journalctl finds them. The password never appears: every line is searched
// for it first, then control characters and invalid UTF-8 (the switch's, a
// script's) are written out as \xNN (VisibleText).

#include <functional>
#include <string>
#include <string_view>

namespace PlugboardFence {

enum class TLevel { lvDebug, lvInfo, lvWarning, lvError };

/// Takes a line for syslog: its priority as syslog(3) takes it (facility and
/// level) and its text (masked, without time stamp or level name).
using TSyslogSink = std::function<void(int APriority, const std::string& AText)>;

/// syslog(3) as facility daemon, ident "fence_plugboard" (the agent's sink).
void WriteToSyslog(int APriority, const std::string& AText);

class TFenceLog {
 public:
  TFenceLog() = default;
  TFenceLog(const TFenceLog&) = delete;
  TFenceLog& operator=(const TFenceLog&) = delete;
  ~TFenceLog();

  /// Verbose: debug and info lines on standard error too. Quiet: none there.
  void Configure(bool AVerbose, bool AQuiet) {
    fVerbose = AVerbose;
    fQuiet = AQuiet;
  }
  /// Appends every line, verbose or not, to APath (created 0600). False when it cannot be opened.
  bool OpenDebugFile(const std::string& APath);
  /// Text never to be written; replaced by "***".
  void SetSecret(std::string ASecret) { fSecret = std::move(ASecret); }
  /// Sends lines to ASink too, those the library sends to syslog: warnings and
  /// errors, and debug and info lines when verbose; quiet does not matter there.
  void UseSyslog(TSyslogSink ASink = WriteToSyslog) { fSyslog = std::move(ASink); }

  void Write(TLevel ALevel, std::string_view AText);
  void Error(std::string_view AText) { Write(TLevel::lvError, AText); }
  void Warning(std::string_view AText) { Write(TLevel::lvWarning, AText); }
  void Info(std::string_view AText) { Write(TLevel::lvInfo, AText); }
  void Debug(std::string_view AText) { Write(TLevel::lvDebug, AText); }

  /// The line as it is written, without the time stamp (for tests).
  std::string Format(TLevel ALevel, std::string_view AText) const;

 private:
  bool fVerbose = false;
  bool fQuiet = false;
  int fDebugFd = -1;
  std::string fSecret;
  TSyslogSink fSyslog;
};

}  // namespace PlugboardFence
