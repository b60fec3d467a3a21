#include "IdAddressRace.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "IdException.h"
#include "SocketError.h"

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds until ATime for poll, rounded up so that it never wakes early and spins.
int MsUntil(TClock::time_point ATime) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(ATime - TClock::now()).count();
  return Left > 0 ? static_cast<int>(Left + 1) : 0;
}

class TRace {
 public:
  TRace(const std::vector<TIdAddress>& AAddresses, const TIdConnectNoteEvent& ANote)
      : fAddresses(AAddresses), fNote(ANote), fErrors(AAddresses.size(), 0) {}
  ~TRace() {
    for (const TAttempt& Attempt : fPending) ::close(Attempt.Fd);
  }
  TRace(const TRace&) = delete;
  TRace& operator=(const TRace&) = delete;

  int Run(int ATimeoutMs);

 private:
  struct TAttempt {
    int Fd;
    std::size_t Index;
  };

  void Note(TIdConnectNote::TKind AKind, std::size_t AIndex, int AWsaError = 0) {
    if (!fNote) return;
    TIdConnectNote Note;
    Note.Kind = AKind;
    Note.Address = fAddresses[AIndex].Text();
    if (AWsaError != 0) Note.Error = IdSocketError::LineMessage(AWsaError);
    fNote(Note);
  }
  void Fail(std::size_t AIndex, int AErrno) {
    fErrors[AIndex] = IdSocketError::FromErrno(AErrno);
    Note(TIdConnectNote::cnFailed, AIndex, fErrors[AIndex]);
  }
  // Starts the attempt at fNext. Answers the socket when it connected at
  // once, -1 while it is in progress, -2 when it failed at once.
  int StartNext();
  // The winner: every other attempt is closed, the socket made blocking again.
  int Win(int AFd, std::size_t AIndex);

  const std::vector<TIdAddress>& fAddresses;
  const TIdConnectNoteEvent& fNote;
  std::vector<int> fErrors;  // Windows Sockets number of each address's failure, 0 while none
  std::vector<TAttempt> fPending;
  std::size_t fNext = 0;
};

int TRace::StartNext() {
  const std::size_t Index = fNext++;
  Note(TIdConnectNote::cnTrying, Index);
  const TIdAddress& Address = fAddresses[Index];
  const int Fd = ::socket(Address.Family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (Fd < 0) {
    Fail(Index, errno);
    return -2;
  }
  if (::connect(Fd, Address.Raw(), Address.Length) == 0) return Win(Fd, Index);
  // An interrupted connect goes on in the background, like one in progress.
  if (errno == EINPROGRESS || errno == EINTR) {
    fPending.push_back({Fd, Index});
    return -1;
  }
  const int Error = errno;
  ::close(Fd);
  Fail(Index, Error);
  return -2;
}

int TRace::Win(int AFd, std::size_t AIndex) {
  for (const TAttempt& Attempt : fPending) {
    if (Attempt.Fd != AFd) ::close(Attempt.Fd);
  }
  fPending.clear();
  const int Flags = ::fcntl(AFd, F_GETFL);
  if (Flags < 0 || ::fcntl(AFd, F_SETFL, Flags & ~O_NONBLOCK) != 0) {
    const int Error = errno;
    ::close(AFd);
    IdSocketError::RaiseErrno(Error);
  }
  try {
    Note(TIdConnectNote::cnConnected, AIndex);
  } catch (...) {
    ::close(AFd);
    throw;
  }
  return AFd;
}

int TRace::Run(int ATimeoutMs) {
  const bool Limited = ATimeoutMs > 0;
  const auto Deadline = TClock::now() + std::chrono::milliseconds(ATimeoutMs);
  auto NextStart = TClock::now();
  std::vector<pollfd> Polled;
  for (;;) {
    const auto Now = TClock::now();
    const bool LimitPassed = Limited && Now >= Deadline;
    // The next address's turn: its head start is over, or nothing is left waiting.
    if (!LimitPassed && fNext < fAddresses.size() && (fPending.empty() || Now >= NextStart)) {
      const int Fd = StartNext();
      if (Fd >= 0) return Fd;
      // A failed attempt hands its turn on at once.
      NextStart = Fd == -1 ? Now + cAttemptDelay : Now;
      continue;
    }
    if (fPending.empty() && !LimitPassed) {
      // Every address has failed: the last one tried speaks for all.
      IdSocketError::Raise(fErrors[fNext - 1]);
    }
    if (LimitPassed) {
      const std::vector<TAttempt> TimedOut = std::exchange(fPending, {});
      for (const TAttempt& Attempt : TimedOut) ::close(Attempt.Fd);
      for (const TAttempt& Attempt : TimedOut) Note(TIdConnectNote::cnFailed, Attempt.Index, IdSocketError::WSAETIMEDOUT);
      IdSocketError::Raise(IdSocketError::WSAETIMEDOUT);
    }

    int WaitMs = -1;
    if (fNext < fAddresses.size()) WaitMs = MsUntil(NextStart);
    if (Limited) WaitMs = WaitMs < 0 ? MsUntil(Deadline) : std::min(WaitMs, MsUntil(Deadline));
    Polled.clear();
    for (const TAttempt& Attempt : fPending) Polled.push_back({Attempt.Fd, POLLOUT, 0});
    const int Rc = ::poll(Polled.data(), Polled.size(), WaitMs);
    if (Rc < 0) {
      if (errno == EINTR) continue;
      IdSocketError::RaiseErrno(errno);
    }
    // Answers in the order the attempts started: of two at once, the earlier address wins.
    for (std::size_t I = 0; I < Polled.size(); ++I) {
      if (Polled[I].revents == 0) continue;
      int Error = 0;
      socklen_t Length = sizeof Error;
      if (::getsockopt(Polled[I].fd, SOL_SOCKET, SO_ERROR, &Error, &Length) != 0) Error = errno;
      const auto Found = std::find_if(fPending.begin(), fPending.end(),
                                      [&](const TAttempt& AAttempt) { return AAttempt.Fd == Polled[I].fd; });
      const TAttempt Attempt = *Found;
      if (Error == 0) return Win(Attempt.Fd, Attempt.Index);
      fPending.erase(Found);
      ::close(Attempt.Fd);
      Fail(Attempt.Index, Error);
      // A failed attempt hands its turn on at once.
      NextStart = TClock::now();
    }
  }
}

}  // namespace

int ConnectFirst(const std::vector<TIdAddress>& AAddresses, int ATimeoutMs, const TIdConnectNoteEvent& ANote) {
  if (AAddresses.empty()) IdSocketError::Raise(IdSocketError::WSAHOST_NOT_FOUND);
  TRace Race(AAddresses, ANote);
  return Race.Run(ATimeoutMs);
}
