#pragma once
// A one-node Pacemaker cluster of the test's own: corosync and pacemakerd with
// every daemon they start, as a real node runs them. Only in the copy that
// RunCaseInPrivateMountNs started (PrivateMountNs.h), inside the test
// command's private network namespace: the folders where a cluster keeps its
// configuration, state and logs (/etc/corosync, /var/lib/corosync,
// /var/lib/pacemaker, /var/log/pacemaker, /run) and /dev/shm are covered by
// empty ones of the test's own first, so a real cluster's are never read or
// changed, and its sockets are that network namespace's alone.

#include <string>

#include "ChildProcess.h"

class TPrivateCluster {
 public:
  TPrivateCluster(const TPrivateCluster&) = delete;
  TPrivateCluster& operator=(const TPrivateCluster&) = delete;
  /// ANode: the node's name.
  explicit TPrivateCluster(std::string ANode) : fNode(std::move(ANode)) {}
  ~TPrivateCluster() { Stop(); }

  /// What of corosync and Pacemaker is not installed; empty when all is.
  static std::string Missing();

  /// Covers the folders, starts corosync, then pacemakerd, and waits until the
  /// node is the cluster's designated controller; empty on success, else why not.
  std::string Start();
  /// pacemakerd stops its daemons, then corosync stops; both are waited for.
  void Stop();
  /// What the cluster logged (Pacemaker's notices, warnings and errors; corosync's log), for a failing test.
  std::string Log() const;

 private:
  std::string fNode;
  TestSupport::TChildProcess fCorosync;
  TestSupport::TChildProcess fPacemakerd;
};
