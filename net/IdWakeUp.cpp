#include "IdWakeUp.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "SocketError.h"

TIdWakeUp::TIdWakeUp() : fFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fFd < 0) IdSocketError::RaiseErrno(errno);
}

TIdWakeUp::~TIdWakeUp() { ::close(fFd); }

void TIdWakeUp::Signal() const {
  // Never read back: the counter stays above zero. A full counter (after
  // 2^64 - 2 signals) refuses the write and is still readable.
  const std::uint64_t One = 1;
  [[maybe_unused]] const ssize_t Ignored = ::write(fFd, &One, sizeof One);
}
