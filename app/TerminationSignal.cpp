/*
 * Turns SIGTERM into an ordinary event-loop quit: the handler only writes to a socket pair, whose
 * buffer holds the octet until the notifier reads it, so installation must come before
 * QuitOnTermination.
 */
#include "TerminationSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The self-pipe: the handler writes one octet to [1], the event loop reads [0].
int gSignalFds[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
  // The write may change errno under the code the signal interrupted.
  const int SavedErrno = errno;
  const char Octet = 1;
  [[maybe_unused]] const ssize_t Written = ::write(gSignalFds[1], &Octet, 1);
  errno = SavedErrno;
}

}  // namespace

void InstallTerminationHandler() {
  if (gSignalFds[0] >= 0) return;
  // Non-blocking, so a full buffer cannot stall the handler and the draining read loop ends once
  // empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalFds) != 0) return;
  struct sigaction Action = {};
  Action.sa_handler = OnTerminationSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &Action, nullptr);
}

void QuitOnTermination(QCoreApplication& AApp) {
  if (gSignalFds[0] < 0) return;
  auto* Notifier = new QSocketNotifier(gSignalFds[0], QSocketNotifier::Read, &AApp);
  QObject::connect(Notifier, &QSocketNotifier::activated, &AApp, [] {
    char Octets[16];
    while (::read(gSignalFds[0], Octets, sizeof Octets) > 0) {
    }
    QCoreApplication::quit();
  });
}
