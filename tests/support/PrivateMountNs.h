#pragma once
// For tests that must cover system folders (a cluster's state, /dev/log) with
// folders of their own without touching the machine's: the case runs again in
// a copy of the test program under `unshare --mount --pid --fork --kill-child
// --mount-proc`. Its mounts are seen by it and its children alone and vanish
// with it, and when it ends, however it ends, the kernel kills every process
// it left in its PID namespace. Where no namespace can be made the case skips,
// saying why:
//
//   TEST(Cluster, ...) {
//     PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(cPatience);
//     // Only the copy gets here.
//     ASSERT_EQ(TestSupport::MountTmpfs("/var/lib/pacemaker"), "");
//     ...
//   }

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>

#include "Patience.h"

namespace TestSupport {

/// Whether this process is the copy that RunCaseInPrivateMountNs started.
bool InPrivateMountNs();

struct TPrivateRun {
  enum TOutcome { poPassed, poSkipped, poFailed } fOutcome = poFailed;
  std::string fReason;  // the skip's reason, or why it failed with the copy's output
};

/// Runs the current case in a copy of this program in a mount and PID
/// namespace of its own, within ATimeout, and answers how it ended.
TPrivateRun RunCaseInPrivateMountNs(std::chrono::milliseconds ATimeout);

// The mounts below are for the copy only; each answers empty on success, else why not.

/// An empty tmpfs over APath with the folder's own mode and owner, holding an
/// empty folder (same mode and owner) for each folder APath held.
std::string CoverWithEmptyCopy(const std::string& APath);
/// A tmpfs over APath.
std::string MountTmpfs(const std::string& APath, const std::string& AOptions = "mode=0755");
/// /dev as a tmpfs that shows the machine's devices (bound one by one) with a
/// fresh /dev/shm and no /dev/log, for a syslog of the test's own.
std::string CoverDev();
/// AFolder shows a link AName to ATarget above everything it holds, an
/// installed file of that name included: a read-only overlay, or where there
/// is none, a folder of links to its entries bound over it. That folder is made
/// under /run: cover /run with MountTmpfs first.
std::string ShowLinkInFolder(const std::string& AFolder, const std::string& AName, const std::string& ATarget);

}  // namespace TestSupport

// A macro: GTEST_SKIP must return from the test itself.
#define PLUGBOARD_RUN_IN_PRIVATE_MOUNT_NS(ATimeout)                                                  \
  do {                                                                                              \
    if (!::TestSupport::InPrivateMountNs()) {                                                       \
      const ::TestSupport::TPrivateRun privateRun = ::TestSupport::RunCaseInPrivateMountNs(ATimeout); \
      if (privateRun.fOutcome == ::TestSupport::TPrivateRun::poSkipped) GTEST_SKIP() << privateRun.fReason; \
      if (privateRun.fOutcome == ::TestSupport::TPrivateRun::poFailed) ADD_FAILURE() << privateRun.fReason; \
      return;                                                                                       \
    }                                                                                               \
  } while (false)
