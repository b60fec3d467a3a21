#include "PrivateHosts.h"

#include <fcntl.h>
#include <netdb.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace TestSupport {

namespace {

std::string Why(const std::string& AWhat) { return "private /etc/hosts: " + AWhat + ": " + std::strerror(errno); }

[[noreturn]] void Raise(const std::string& AWhat) { throw std::runtime_error(Why(AWhat)); }

// Binds a file holding AText over APath, in this thread's own mount namespace.
void Cover(const char* APath, const std::string& AText) {
  char Path[] = "/tmp/plugboard-etc-XXXXXX";
  const int Fd = ::mkstemp(Path);
  if (Fd < 0) Raise("mkstemp");
  const bool Written = ::write(Fd, AText.data(), AText.size()) == static_cast<ssize_t>(AText.size());
  ::close(Fd);
  const bool Mounted = Written && ::mount(Path, APath, nullptr, MS_BIND, nullptr) == 0;
  const int Error = errno;
  ::unlink(Path);  // the mount holds the file
  errno = Error;
  if (!Mounted) Raise(Written ? std::string("bind mount over ") + APath : "writing the file");
}

}  // namespace

TPrivateHosts::TPrivateHosts(const std::string& AHostsText, const std::string& AResolvText) {
  fOriginal = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (fOriginal < 0) Raise("cannot open the mount namespace");
  // A mount namespace belongs to a thread: this one and what it starts from now on.
  if (::unshare(CLONE_NEWNS) != 0) {
    ::close(fOriginal);
    throw EPrivateMountsUnavailable(Why("no mount namespace of its own (unshare)"));
  }
  try {
    // Private, so that the mount below never shows in the namespace of before.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      // EINVAL: "/" is no mount point, as in a chroot.
      throw EPrivateMountsUnavailable(Why("cannot make / private, so a mount could leave this test"));
    }
    Cover("/etc/hosts", AHostsText);
    if (!AResolvText.empty()) Cover("/etc/resolv.conf", AResolvText);
  } catch (...) {
    ::setns(fOriginal, CLONE_NEWNS);
    ::close(fOriginal);
    throw;
  }
}

TPrivateHosts::~TPrivateHosts() {
  ::setns(fOriginal, CLONE_NEWNS);
  ::close(fOriginal);
}

std::vector<std::string> ResolverOrder(const std::string& AName, int AFamily) {
  addrinfo Hints{};
  Hints.ai_family = AFamily;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* Found = nullptr;
  std::vector<std::string> Order;
  if (::getaddrinfo(AName.c_str(), nullptr, &Hints, &Found) != 0) return Order;
  for (const addrinfo* Ai = Found; Ai != nullptr; Ai = Ai->ai_next) {
    char Host[NI_MAXHOST];
    if (::getnameinfo(Ai->ai_addr, Ai->ai_addrlen, Host, sizeof Host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    if (std::find(Order.begin(), Order.end(), Host) == Order.end()) Order.emplace_back(Host);
  }
  ::freeaddrinfo(Found);
  return Order;
}

}  // namespace TestSupport
