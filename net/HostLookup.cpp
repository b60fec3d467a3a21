/*
 * Resolves names through an atomic function pointer, so one thread may swap the lookup while
 * another calls it.
 */
#include "HostLookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>

namespace {

int SystemLookup(const std::string& AName, in_addr& AAddr) {
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Result = nullptr;
  const int Rc = ::getaddrinfo(AName.c_str(), nullptr, &Hints, &Result);
  if (Rc != 0) return Rc;
  // Stands when no entry is IPv4; AAddr then stays untouched.
  int Answer = EAI_NONAME;
  for (addrinfo* Ai = Result; Ai != nullptr; Ai = Ai->ai_next) {
    if (Ai->ai_family == AF_INET && Ai->ai_addr != nullptr) {
      AAddr = reinterpret_cast<const sockaddr_in*>(Ai->ai_addr)->sin_addr;
      Answer = 0;
      break;
    }
  }
  ::freeaddrinfo(Result);
  return Answer;
}

std::atomic<THostLookup> Lookup{&SystemLookup};

}  // namespace

int LookupHost(const std::string& AName, in_addr& AAddr) { return Lookup.load()(AName, AAddr); }

// Null becomes SystemLookup, so LookupHost can call the loaded pointer without a check.
THostLookup SetHostLookup(THostLookup ALookup) { return Lookup.exchange(ALookup ? ALookup : &SystemLookup); }
