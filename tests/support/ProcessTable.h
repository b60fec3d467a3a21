#pragma once
// The processes of this PID namespace as /proc lists them, for tests that
// prove what a program left running (or that something still runs), and what
// the process list shows of a process's arguments. One reading of
// /proc/PID/stat for all of them.

#include <sys/types.h>

#include <string>
#include <vector>

namespace TestSupport {

struct TProcessEntry {
  pid_t fPid = 0;
  pid_t fParent = 0;
  pid_t fGroup = 0;     // the process group
  char fState = '?';    // 'Z': ended, waiting for its parent
  std::string fName;    // as /proc/PID/comm (at most 15 characters)
  std::string fExe;     // the program's path; empty when it cannot be read
};

/// Every process of /proc, zombies included, in no particular order.
std::vector<TProcessEntry> Processes();

/// Whether APid is a process that has not ended (a zombie counts as ended).
bool ProcessRunning(pid_t APid);

/// The processes of the process group AGroup that have not ended.
std::vector<pid_t> LiveMembers(pid_t AGroup);

/// The arguments of APid as the process list shows them (/proc/PID/cmdline):
/// each word ended by a NUL; empty when there is no such process.
std::string CommandLine(pid_t APid);

}  // namespace TestSupport
