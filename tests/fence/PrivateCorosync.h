#pragma once
// A one-node corosync of the test's own, for the fencer of Pacemaker 3 and
// later: its stand-alone mode still signs in to the cluster layer, so it needs
// one (Pacemaker's own fencing tests start corosync the same way). Its
// configuration and log live in a folder of the test's; the system's
// /etc/corosync is never read or touched. Only inside the test command's
// private network namespace: its loopback and its abstract sockets are that
// namespace's alone, so it can never meet a real cluster.

#include <string>

#include "ChildProcess.h"

class TPrivateCorosync {
 public:
  TPrivateCorosync(const TPrivateCorosync&) = delete;
  TPrivateCorosync& operator=(const TPrivateCorosync&) = delete;
  /// ABase: a path prefix of the test's own for the configuration and the log.
  explicit TPrivateCorosync(std::string ABase);
  ~TPrivateCorosync();

  /// Whether the fencer at AFencerPath (its --version) needs a cluster layer even stand-alone.
  static bool NeededBy(const std::string& AFencerPath);

  /// Starts corosync and waits until it provides service; empty on success, else why not.
  std::string Start();
  /// What corosync logged, for a failing test.
  std::string Log() const;

 private:
  std::string fConfig;
  std::string fLog;
  TestSupport::TChildProcess fCorosync;
};
