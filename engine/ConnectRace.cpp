#include "ConnectRace.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Signal.h"
#include "SocketError.h"

namespace PlugboardEngine {

namespace {

class TRace {
 public:
  TRace(TEventLoop& ALoop, const std::vector<TIdAddress>& AAddresses, const TIdConnectNoteEvent& ANote)
      : fLoop(ALoop), fAddresses(AAddresses), fNote(ANote), fErrors(AAddresses.size(), 0), fAnswered(ALoop) {}
  // Whatever is still trying is closed, also when the loop stopped the race.
  ~TRace() {
    for (const TAttempt& attempt : fPending) Close(attempt.fFd);
  }
  TRace(const TRace&) = delete;
  TRace& operator=(const TRace&) = delete;

  TTask<TConnectResult> Run(TTime AUntil);

 private:
  struct TAttempt {
    int fFd;
    std::size_t fIndex;
  };

  void Note(TIdConnectNote::TKind AKind, std::size_t AIndex, int AWsaError = 0) {
    if (!fNote) return;
    TIdConnectNote note;
    note.Kind = AKind;
    note.Address = fAddresses[AIndex].Text();
    if (AWsaError != 0) note.Error = IdSocketError::LineMessage(AWsaError);
    fNote(note);
  }
  void Fail(std::size_t AIndex, int AWsaError) {
    fErrors[AIndex] = AWsaError;
    Note(TIdConnectNote::cnFailed, AIndex, AWsaError);
  }
  void Close(int AFd) {
    fLoop.UnwatchClosing(AFd);
    ::close(AFd);
  }
  // Starts the attempt at fNext. Answers the socket when it connected at
  // once, -1 while it is in progress, -2 when it failed at once.
  int StartNext();
  // The winner: every other attempt is closed.
  TConnectResult Win(int AFd, std::size_t AIndex);

  TEventLoop& fLoop;
  const std::vector<TIdAddress>& fAddresses;
  const TIdConnectNoteEvent& fNote;
  std::vector<int> fErrors;  // Windows Sockets number of each address's failure, 0 while none
  std::vector<TAttempt> fPending;
  std::vector<int> fAnswers;  // sockets of fPending whose connect has ended, not yet read
  TSignal fAnswered;
  std::size_t fNext = 0;
};

int TRace::StartNext() {
  const std::size_t index = fNext++;
  Note(TIdConnectNote::cnTrying, index);
  const TIdAddress& address = fAddresses[index];
  const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(index, IdSocketError::FromErrno(errno));
    return -2;
  }
  if (::connect(fd, address.Raw(), address.Length) == 0) return fd;
  // An interrupted connect goes on in the background, like one in progress.
  if (errno == EINPROGRESS || errno == EINTR) {
    // Still watched once answered: the race reads the answer before the loop looks again.
    fLoop.Watch(fd, EPOLLOUT, [this, fd](std::uint32_t) {
      if (std::find(fAnswers.begin(), fAnswers.end(), fd) == fAnswers.end()) fAnswers.push_back(fd);
      fAnswered.Fire();
    });
    fPending.push_back({fd, index});
    return -1;
  }
  const int error = errno;
  ::close(fd);
  Fail(index, IdSocketError::FromErrno(error));
  return -2;
}

TConnectResult TRace::Win(int AFd, std::size_t AIndex) {
  for (const TAttempt& attempt : fPending) {
    if (attempt.fFd != AFd) Close(attempt.fFd);
  }
  fPending.clear();
  // The winner stays watched, by nobody, until its caller watches it anew: one
  // change of its events instead of taking it out of epoll and back.
  fLoop.Watch(AFd, EPOLLOUT, [](std::uint32_t) {});
  Note(TIdConnectNote::cnConnected, AIndex);
  return {AFd, 0, false};
}

TTask<TConnectResult> TRace::Run(TTime AUntil) {
  TTime nextStart = TClock::now();
  for (;;) {
    const TTime now = TClock::now();
    const bool limitPassed = AUntil != cNever && now >= AUntil;
    // The next address's turn: its head start is over, or nothing is left waiting.
    if (!limitPassed && fNext < fAddresses.size() && (fPending.empty() || now >= nextStart)) {
      const std::size_t index = fNext;
      const int fd = StartNext();
      if (fd >= 0) co_return Win(fd, index);
      // A failed attempt hands its turn on at once.
      nextStart = fd == -1 ? now + cAttemptDelay : now;
      continue;
    }
    // Every address has failed: the last one tried speaks for all.
    if (fPending.empty() && !limitPassed) co_return TConnectResult{-1, fErrors[fNext - 1], false};
    if (limitPassed) {
      const std::vector<TAttempt> timedOut = std::exchange(fPending, {});
      for (const TAttempt& attempt : timedOut) Close(attempt.fFd);
      for (const TAttempt& attempt : timedOut) Note(TIdConnectNote::cnFailed, attempt.fIndex, IdSocketError::WSAETIMEDOUT);
      co_return TConnectResult{-1, IdSocketError::WSAETIMEDOUT, false};
    }

    const TTime wake = fNext < fAddresses.size() ? std::min(nextStart, AUntil) : AUntil;
    if (co_await fAnswered.Wait(wake) == TWaitResult::wrStopped) co_return TConnectResult{-1, 0, true};
    // Answers in the order the attempts started: of two at once, the earlier address wins.
    for (std::size_t i = 0; i < fPending.size();) {
      const TAttempt attempt = fPending[i];
      if (std::find(fAnswers.begin(), fAnswers.end(), attempt.fFd) == fAnswers.end()) {
        ++i;
        continue;
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(attempt.fFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error == 0) co_return Win(attempt.fFd, attempt.fIndex);
      fPending.erase(fPending.begin() + static_cast<std::ptrdiff_t>(i));
      Close(attempt.fFd);
      Fail(attempt.fIndex, IdSocketError::FromErrno(error));
      // A failed attempt hands its turn on at once.
      nextStart = TClock::now();
    }
    fAnswers.clear();
  }
}

}  // namespace

TTask<TConnectResult> ConnectFirst(TEventLoop& ALoop, const std::vector<TIdAddress>& AAddresses, TTime AUntil,
                                   const TIdConnectNoteEvent& ANote) {
  if (AAddresses.empty()) co_return TConnectResult{-1, IdSocketError::WSAHOST_NOT_FOUND, false};
  TRace race(ALoop, AAddresses, ANote);
  co_return co_await race.Run(AUntil);
}

}  // namespace PlugboardEngine
