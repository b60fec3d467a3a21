/*
 * Answers questions about processes from what /proc shows at that moment, so a process may end
 * right after it was reported. ReadStat parses one process's stat line for both Processes and
 * ProcessRunning, and LiveMembers filters the list that Processes builds.
 */
#include "ProcessTable.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "FileText.h"

namespace TestSupport {

namespace {

// "pid (name) state ppid pgrp ...": the name may hold blanks and ')', so it ends at the last ')'.
bool ReadStat(pid_t APid, TProcessEntry& AEntry) {
  const std::string stat = ReadFile("/proc/" + std::to_string(APid) + "/stat");
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  int parent = 0;
  int group = 0;
  // For "7 (a) b) S 1 7" the scan starts after the last ')' and reads state S, parent 1 and group
  // 7; the name becomes "a) b".
  if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &AEntry.fState, &parent, &group) != 3) return false;
  AEntry.fPid = APid;
  AEntry.fParent = parent;
  AEntry.fGroup = group;
  AEntry.fName = stat.substr(open + 1, close - open - 1);
  return true;
}

}  // namespace

std::vector<TProcessEntry> Processes() {
  std::vector<TProcessEntry> found;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  // If /proc cannot be opened the loop does not run and the list is empty.
  while (const dirent* entry = proc ? ::readdir(proc.get()) : nullptr) {
    // atoi gives 0 for names that do not start with a number, such as "self".
    const int pid = std::atoi(entry->d_name);
    TProcessEntry process;
    if (pid <= 0 || !ReadStat(pid, process)) continue;  // not a process, or gone meanwhile
    char exe[PATH_MAX];
    const ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    // A process whose link cannot be read is still listed, with fExe empty.
    if (length >= 0) process.fExe.assign(exe, static_cast<std::size_t>(length));
    found.push_back(process);
  }
  return found;
}

bool ProcessRunning(pid_t APid) {
  TProcessEntry process;
  return ReadStat(APid, process) && process.fState != 'Z';
}

std::vector<pid_t> LiveMembers(pid_t AGroup) {
  std::vector<pid_t> members;
  for (const TProcessEntry& process : Processes()) {
    // A zombie keeps its group until its parent collects it, so the state has to be checked as
    // well.
    if (process.fGroup == AGroup && process.fState != 'Z') members.push_back(process.fPid);
  }
  return members;
}

std::string CommandLine(pid_t APid) { return ReadFile("/proc/" + std::to_string(APid) + "/cmdline"); }

}  // namespace TestSupport
