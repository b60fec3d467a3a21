#pragma once
// Every address of a host, looked up on the loop: c-ares asks the system's
// hosts file and name servers (as /etc/nsswitch.conf and /etc/resolv.conf
// say) without a thread and without blocking, so a name whose server never
// answers holds up only the session that asked for it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "IdAddresses.h"
#include "IdIPVersion.h"
#include "Task.h"

struct ares_channeldata;
struct ares_addrinfo;

namespace PlugboardEngine {

struct TLookupResult {
  std::vector<TIdAddress> fAddresses;  // in the order to try them (RFC 6724), each once
  int fError = 0;                      // else the Windows Sockets number (11001: host not found)
  bool fTimedOut = false;              // the time given ended the lookup
  bool fStopped = false;               // the loop stopped first
};

class TNameLookup {
 public:
  /// Raises std::runtime_error when c-ares cannot start (no memory).
  explicit TNameLookup(TEventLoop& ALoop);
  /// Lookups still open are dropped; nobody waits for them any more.
  ~TNameLookup();
  TNameLookup(const TNameLookup&) = delete;
  TNameLookup& operator=(const TNameLookup&) = delete;

  /// The addresses of AHost (a name, or an IPv4 or IPv6 literal, zone
  /// allowed, without brackets) that AVersion takes, each with APort. A
  /// literal is read at once; a name is asked for, until AUntil.
  TTask<TLookupResult> Lookup(std::string AHost, TIdIPVersion AVersion, std::uint16_t APort, TTime AUntil);

 private:
  struct TPending;
  static void SocketState(void* AData, int AFd, int AReadable, int AWritable);
  static void Answered(void* AArg, int AStatus, int ATimeouts, ares_addrinfo* AResult);
  // After every call into c-ares: its next time-out as a timer of the loop.
  void ArmTimer();

  TEventLoop& fLoop;
  ares_channeldata* fChannel = nullptr;
  std::optional<TEventLoop::TTimerId> fTimer;
};

}  // namespace PlugboardEngine
