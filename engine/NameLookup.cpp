#include "NameLookup.h"

#include <ares.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "IdException.h"
#include "Signal.h"
#include "SocketError.h"

namespace PlugboardEngine {

// One lookup's answer; shared with c-ares's callback, which may come after the
// session that asked has stopped waiting (its time ran out, the loop stopped).
struct TNameLookup::TPending {
  TPending(TEventLoop& ALoop, TIdIPVersion AVersion, std::uint16_t APort)
      : fSignal(ALoop), fVersion(AVersion), fPort(APort) {}
  TSignal fSignal;
  TIdIPVersion fVersion;
  std::uint16_t fPort;
  bool fAbandoned = false;
  TLookupResult fResult;
};

namespace {

void InitialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (ares_library_init(ARES_LIB_INIT_ALL) != ARES_SUCCESS) throw std::runtime_error("c-ares cannot start");
  });
}

}  // namespace

TNameLookup::TNameLookup(TEventLoop& ALoop) : fLoop(ALoop) {
  InitialiseOnce();
  ares_options options{};
  options.sock_state_cb = &TNameLookup::SocketState;
  options.sock_state_cb_data = this;
  if (ares_init_options(&fChannel, &options, ARES_OPT_SOCK_STATE_CB) != ARES_SUCCESS) {
    throw std::runtime_error("c-ares cannot start");
  }
}

TNameLookup::~TNameLookup() {
  if (fTimer) fLoop.Cancel(*fTimer);
  // Answers every open lookup with ARES_EDESTRUCTION; their waiters are gone.
  ares_destroy(fChannel);
}

void TNameLookup::SocketState(void* AData, int AFd, int AReadable, int AWritable) {
  auto* self = static_cast<TNameLookup*>(AData);
  if (!AReadable && !AWritable) {
    self->fLoop.Unwatch(AFd);
    return;
  }
  const std::uint32_t events = (AReadable ? EPOLLIN : 0u) | (AWritable ? EPOLLOUT : 0u);
  self->fLoop.Watch(AFd, events, [self, AFd](std::uint32_t AReady) {
    const bool readable = (AReady & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0;
    const bool writable = (AReady & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0;
    ares_process_fd(self->fChannel, readable ? AFd : ARES_SOCKET_BAD, writable ? AFd : ARES_SOCKET_BAD);
    self->ArmTimer();
  });
}

void TNameLookup::ArmTimer() {
  if (fTimer) fLoop.Cancel(*std::exchange(fTimer, std::nullopt));
  timeval left{};
  if (ares_timeout(fChannel, nullptr, &left) == nullptr) return;
  const auto when = TClock::now() + std::chrono::seconds(left.tv_sec) + std::chrono::microseconds(left.tv_usec);
  fTimer = fLoop.At(when, [this] {
    fTimer.reset();
    ares_process_fd(fChannel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    ArmTimer();
  });
}

void TNameLookup::Answered(void* AArg, int AStatus, int /*ATimeouts*/, ares_addrinfo* AResult) {
  // c-ares gives up its hold here; ours ends with this call.
  const std::unique_ptr<std::shared_ptr<TPending>> held(static_cast<std::shared_ptr<TPending>*>(AArg));
  const std::unique_ptr<ares_addrinfo, void (*)(ares_addrinfo*)> owner(AResult, ares_freeaddrinfo);
  const std::shared_ptr<TPending> pending = *held;
  if (pending->fAbandoned || AStatus == ARES_EDESTRUCTION) return;
  if (AStatus == ARES_SUCCESS && AResult != nullptr) {
    for (const ares_addrinfo_node* node = AResult->nodes; node != nullptr; node = node->ai_next) {
      // One family only: an IPv4-mapped address counts as IPv4.
      AddAddress(pending->fResult.fAddresses, node->ai_addr, node->ai_addrlen, pending->fPort, pending->fVersion);
    }
  }
  // Every failure of a lookup (no such name, no answer, no server) means the
  // name did not resolve, as with the system's resolver.
  if (pending->fResult.fAddresses.empty()) pending->fResult.fError = IdSocketError::WSAHOST_NOT_FOUND;
  // The waiter goes on from the loop, not from inside c-ares.
  pending->fSignal.Loop().At(TClock::now(), [pending] { pending->fSignal.Fire(); });
}

TTask<TLookupResult> TNameLookup::Lookup(std::string AHost, TIdIPVersion AVersion, std::uint16_t APort, TTime AUntil) {
  TLookupResult result;
  if (IsAddressLiteral(AHost)) {
    // The system reads a literal at once, without asking anyone.
    try {
      result.fAddresses = LookupAddresses(AHost, AVersion, APort);
    } catch (const EIdSocketError& e) {
      result.fError = e.LastError();
    }
    co_return result;
  }
  auto pending = std::make_shared<TPending>(fLoop, AVersion, APort);
  ares_addrinfo_hints hints{};
  hints.ai_family = AVersion == Id_IPv4 ? AF_INET : AVersion == Id_IPv6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ares_getaddrinfo(fChannel, AHost.c_str(), nullptr, &hints, &TNameLookup::Answered,
                   new std::shared_ptr<TPending>(pending));
  ArmTimer();
  const TWaitResult waited = co_await pending->fSignal.Wait(AUntil);
  if (waited != TWaitResult::wrReady) {
    pending->fAbandoned = true;
    result.fTimedOut = waited == TWaitResult::wrTimedOut;
    result.fStopped = waited == TWaitResult::wrStopped;
    result.fError = result.fTimedOut ? IdSocketError::WSAETIMEDOUT : 0;
    co_return result;
  }
  co_return std::move(pending->fResult);
}

}  // namespace PlugboardEngine
