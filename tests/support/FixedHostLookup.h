#pragma once
// Name lookups in tests never ask a real name server: a machine with a
// configured but unreachable one would stall every name that must fail.

#include <arpa/inet.h>
#include <netdb.h>

#include <string>

#include "HostLookup.h"

namespace TestSupport {

/// The one name that resolves while a TFixedHostLookup lives: to 127.0.0.1.
inline constexpr const char* cKnownHostName = "switch.test";

/// While it lives, cKnownHostName resolves to 127.0.0.1 and every other name
/// fails at once as unknown (EAI_NONAME).
class TFixedHostLookup {
 public:
  TFixedHostLookup() : fPrevious(SetHostLookup(&Answer)) {}
  ~TFixedHostLookup() { SetHostLookup(fPrevious); }
  TFixedHostLookup(const TFixedHostLookup&) = delete;
  TFixedHostLookup& operator=(const TFixedHostLookup&) = delete;

 private:
  static int Answer(const std::string& AName, in_addr& AAddr) {
    if (AName != cKnownHostName) return EAI_NONAME;
    AAddr.s_addr = htonl(INADDR_LOOPBACK);
    return 0;
  }
  THostLookup fPrevious;
};

}  // namespace TestSupport
