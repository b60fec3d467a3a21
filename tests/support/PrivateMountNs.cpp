/*
 * Reruns the current GoogleTest case in a copy of the test program under unshare, and makes the
 * mounts with which that copy hides system folders. RunCaseInPrivateMountNs first probes for
 * namespaces, then starts the copy with a marker variable in its environment and turns its exit
 * code and output into a TPrivateRun. InPrivateMountNs reads the same marker, so the copy runs the
 * test body instead of starting yet another copy. The mount helpers list a folder through
 * EntriesOf before they cover it, because the new mount hides what was there.
 */
#include "PrivateMountNs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "TestExitCode.h"

namespace TestSupport {

namespace {

constexpr const char* cMarker = "PLUGBOARD_PRIVATE_MOUNTNS";

// Reads errno as it stands, so it belongs directly after the failing call, before a close or
// another mount can change it.
std::string Why(const std::string& AWhat) { return AWhat + ": " + std::strerror(errno); }

// GoogleTest writes "FILE:LINE: Skipped\nREASON\n\n[  SKIPPED ] ...".
std::string SkipReason(const std::string& AOutput) {
  constexpr std::string_view mark = ": Skipped\n";
  const std::size_t at = AOutput.find(mark);
  if (at == std::string::npos) return "the copy in a private mount namespace skipped";
  const std::size_t from = at + mark.size();
  // For "a.cpp:12: Skipped\nno root\n\n[  SKIPPED ] X" this cuts out "no root\n", and the loop
  // below drops the newline. Without a closing "\n[" the count is huge and substr stops at the end
  // of the output.
  std::string reason = AOutput.substr(from, AOutput.find("\n[", from) - from);
  while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  return reason;
}

struct TEntry {
  std::string fName;
  struct stat fInfo {};
};

// The entries of the folder open at AFd, without . and ..
std::vector<TEntry> EntriesOf(int AFd) {
  std::vector<TEntry> entries;
  // closedir closes the descriptor it was given, so it gets a duplicate and AFd stays open for
  // fstatat and the caller. The duplicate shares AFd's read position, hence the rewind.
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(::dup(AFd)), ::closedir);
  if (!folder) return entries;
  ::rewinddir(folder.get());
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    TEntry found{name, {}};
    // Links are not followed, so CoverDev can tell them from devices and make them anew. An entry
    // that has vanished since readdir is left out.
    if (::fstatat(AFd, name.c_str(), &found.fInfo, AT_SYMLINK_NOFOLLOW) == 0) entries.push_back(found);
  }
  return entries;
}

}  // namespace

bool InPrivateMountNs() {
  const char* value = std::getenv(cMarker);
  return value != nullptr && std::string_view(value) == "1";
}

// The outcome starts as poFailed, so an early return that sets only fReason reports a failure; a
// skip has to be set explicitly. Call it from inside a running test, since GoogleTest has no
// current test info elsewhere.
TPrivateRun RunCaseInPrivateMountNs(std::chrono::milliseconds ATimeout) {
  TPrivateRun run;
  std::string unshare;
  if (!FindInPath("unshare", &unshare)) {
    run.fOutcome = TPrivateRun::poSkipped;
    run.fReason = "unshare (util-linux) is not installed";
    return run;
  }
  const std::vector<std::string> namespaces{unshare, "--mount", "--pid", "--fork", "--kill-child", "--mount-proc"};
  std::vector<std::string> probeArgv = namespaces;
  probeArgv.push_back("true");
  TChildProcess probe;
  // Running "true" under the same options tells a machine that cannot make the namespaces, which
  // is a skip, from a copy that goes wrong later, which is a failure.
  if (!probe.Start(probeArgv) || probe.WaitExit() != 0) {
    run.fOutcome = TPrivateRun::poSkipped;
    std::string why = probe.Errors();
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    run.fReason = "needs a mount and PID namespace of its own (root), and unshare could not make one: " + why;
    return run;
  }

  char self[PATH_MAX];
  // readlink writes no terminating NUL; one byte is held back for it.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length < 0) {
    run.fReason = Why("cannot read /proc/self/exe");
    return run;
  }
  self[length] = '\0';
  const testing::TestInfo& info = *testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> argv = namespaces;
  // The filter names exactly this case. A disabled case that was asked for here would be left out
  // by the copy without the second flag.
  argv.insert(argv.end(), {self, std::string("--gtest_filter=") + info.test_suite_name() + "." + info.name(),
                           "--gtest_also_run_disabled_tests"});
  TChildProcess copy;
  // GTEST_OUTPUT removed: the copy must not write over this run's report.
  if (!copy.Start(argv, {std::string(cMarker) + "=1", "GTEST_OUTPUT"})) {
    run.fReason = "cannot start " + unshare;
    return run;
  }
  const int code = copy.WaitExit(ATimeout);
  const std::string output = copy.Output() + copy.Errors();
  // An exit code of 0 is not enough for a pass: GoogleTest also reports success when its filter
  // matches nothing, so the output must say that one test passed.
  if (code == cSkippedExitCode) {
    run.fOutcome = TPrivateRun::poSkipped;
    run.fReason = SkipReason(output);
  } else if (code == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos) {
    run.fOutcome = TPrivateRun::poPassed;
  } else {
    run.fReason = "the copy in a private mount namespace " +
                  (code == -1 ? std::string("ran out of time or died by a signal")
                              : "exited with " + std::to_string(code)) +
                  ":\n" + output;
  }
  return run;
}

std::string MountTmpfs(const std::string& APath, const std::string& AOptions) {
  if (::mount("tmpfs", APath.c_str(), "tmpfs", MS_NOSUID, AOptions.c_str()) != 0) return Why("cannot mount a tmpfs on " + APath);
  return "";
}

std::string CoverWithEmptyCopy(const std::string& APath) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return APath + " is not a folder";
  const int fd = ::open(APath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Why("cannot open " + APath);
  const std::vector<TEntry> entries = EntriesOf(fd);
  ::close(fd);
  char options[80];
  // A folder of mode 0750 with user 5 and group 7 gives "mode=0750,uid=5,gid=7". The mask drops
  // the file type bits and keeps the set-id and sticky bits.
  std::snprintf(options, sizeof options, "mode=%04o,uid=%u,gid=%u", info.st_mode & 07777, info.st_uid, info.st_gid);
  const std::string problem = MountTmpfs(APath, options);
  if (!problem.empty()) return problem;
  for (const TEntry& entry : entries) {
    // Files and links are not carried over, and the folders made here stay empty: only one level
    // is copied.
    if (!S_ISDIR(entry.fInfo.st_mode)) continue;
    const std::string path = APath + "/" + entry.fName;
    // mkdir's mode is narrowed by the umask, so the folder starts closed and chmod gives it the
    // exact mode once its owner is right.
    if (::mkdir(path.c_str(), 0700) != 0 || ::chown(path.c_str(), entry.fInfo.st_uid, entry.fInfo.st_gid) != 0 ||
        ::chmod(path.c_str(), entry.fInfo.st_mode & 07777) != 0) {
      return Why("cannot make " + path);
    }
  }
  return "";
}

std::string CoverDev() {
  // The machine's /dev stays reachable through this descriptor once it is covered.
  const int old = ::open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (old < 0) return Why("cannot open /dev");
  const std::vector<TEntry> entries = EntriesOf(old);
  std::string problem = MountTmpfs("/dev");
  // With descriptor 5, "null" is bound from /proc/self/fd/5/null, which still leads to the covered
  // folder, to /dev/null in the new tmpfs.
  const std::string through = "/proc/self/fd/" + std::to_string(old) + "/";
  for (const TEntry& entry : entries) {
    // Leaves the loop instead of returning, so that the descriptor is still closed below.
    if (!problem.empty()) break;
    // "log" must not exist, or TPrivateSyslog could not bind its socket there; "shm" is made
    // afresh after the loop.
    if (entry.fName == "log" || entry.fName == "shm") continue;
    const std::string from = through + entry.fName;
    const std::string to = "/dev/" + entry.fName;
    // mount follows links, so a link is made again with the same target text instead of being
    // bound.
    if (S_ISLNK(entry.fInfo.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(old, entry.fName.c_str(), target, sizeof target - 1);
      if (length < 0) problem = Why("cannot read the link " + to);
      if (length >= 0) target[length] = '\0';
      if (length >= 0 && ::symlink(target, to.c_str()) != 0) problem = Why("cannot make the link " + to);
      continue;
    }
    if (S_ISDIR(entry.fInfo.st_mode)) {
      if (::mkdir(to.c_str(), 0755) != 0) problem = Why("cannot make " + to);
    } else {
      // A bind mount needs a target that exists and is of the same kind: a folder for a folder,
      // and for anything else an empty file such as this.
      const int file = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (file < 0) problem = Why("cannot make " + to);
      if (file >= 0) ::close(file);
    }
    if (problem.empty() && ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      problem = Why("cannot bind " + to);
    }
  }
  ::close(old);
  if (!problem.empty()) return problem;
  // The umask may narrow this mode, but the tmpfs mounted on top brings its own 1777.
  if (::mkdir("/dev/shm", 01777) != 0) return Why("cannot make /dev/shm");
  return MountTmpfs("/dev/shm", "mode=1777");
}

std::string ShowLinkInFolder(const std::string& AFolder, const std::string& AName, const std::string& ATarget) {
  struct statfs run {};
  if (::statfs("/run", &run) != 0 || run.f_type != TMPFS_MAGIC) return "/run is not a tmpfs of the test's own";
  std::string layer = "/run/plugboard-layer";
  // "/usr/sbin" gives "/run/plugboard-layer-usr-sbin".
  for (const char c : AFolder) layer += c == '/' ? '-' : c;
  if (::mkdir(layer.c_str(), 0755) != 0 && errno != EEXIST) return Why("cannot make " + layer);
  if (::symlink(ATarget.c_str(), (layer + "/" + AName).c_str()) != 0) return Why("cannot link " + AName);
  // The leftmost lowerdir lies on top, so the link hides an entry of the same name in AFolder.
  // Without an upperdir the overlay cannot be written to.
  const std::string options = "lowerdir=" + layer + ":" + AFolder;
  if (::mount("overlay", AFolder.c_str(), "overlay", MS_RDONLY, options.c_str()) == 0) return "";

  // Without overlays: the folder's own entries as links to it, bound elsewhere first.
  const std::string overlayProblem = Why("cannot lay " + layer + " over " + AFolder);
  // The links must lead to this second place: once the layer covers AFolder, links to AFolder's
  // own path would lead back to themselves.
  const std::string original = layer + ".original";
  if (::mkdir(original.c_str(), 0755) != 0 || ::mount(AFolder.c_str(), original.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return overlayProblem + "; " + Why("cannot bind " + AFolder + " to " + original);
  }
  const int fd = ::open(original.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Why("cannot open " + original);
  const std::vector<TEntry> entries = EntriesOf(fd);
  ::close(fd);
  for (const TEntry& entry : entries) {
    // The layer already holds the test's link under this name, and a second symlink there would
    // fail.
    if (entry.fName == AName) continue;
    if (::symlink((original + "/" + entry.fName).c_str(), (layer + "/" + entry.fName).c_str()) != 0) {
      return Why("cannot link " + entry.fName);
    }
  }
  if (::mount(layer.c_str(), AFolder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return overlayProblem + "; " + Why("cannot bind " + layer + " over " + AFolder);
  }
  return "";
}

}  // namespace TestSupport
