#pragma once
// Host names for a test without touching the machine's: while a
// TPrivateHosts lives, the thread that made it sees a mount namespace of its
// own in which /etc/hosts is the test's file, so the system's resolver
// (getaddrinfo) answers the test's names. Threads and processes that thread
// starts meanwhile see the same. Needs root, so only inside the test
// command's private network namespace:
//
//   TEST(Names, ...) {
//     PLUGBOARD_SKIP_UNLESS_PRIVATE_NETNS();
//     std::optional<TestSupport::TPrivateHosts> hosts;
//     PLUGBOARD_USE_PRIVATE_HOSTS(hosts, "127.0.0.2 two.test\n::1 two.test\n");
//     ...
//   }

#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

/// This machine gives no mount namespace whose mounts stay its own: in a
/// chroot, "/" is no mount point and cannot be made private, and a mount
/// over /etc/hosts could then reach the machine's own namespace.
class EPrivateMountsUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Emplaces a TPrivateHosts into the std::optional AHolder, or skips the test
/// (saying why) where the machine cannot give one.
/// Further arguments go to the constructor: a resolv.conf of the test's own.
#define PLUGBOARD_USE_PRIVATE_HOSTS(AHolder, ...)                          \
  try {                                                                    \
    (AHolder).emplace(__VA_ARGS__);                                        \
  } catch (const ::TestSupport::EPrivateMountsUnavailable& unavailable) { \
    GTEST_SKIP() << unavailable.what();                                    \
  }

class TPrivateHosts {
 public:
  /// AHostsText is the whole file; AResolvText, when not empty, the whole of
  /// /etc/resolv.conf too (the name servers a resolver asks). Raises
  /// EPrivateMountsUnavailable when the machine gives no private mount
  /// namespace, std::runtime_error when the mount cannot be made.
  explicit TPrivateHosts(const std::string& AHostsText, const std::string& AResolvText = "");
  /// Back to the mount namespace of before.
  ~TPrivateHosts();
  TPrivateHosts(const TPrivateHosts&) = delete;
  TPrivateHosts& operator=(const TPrivateHosts&) = delete;

 private:
  int fOriginal = -1;
};

/// The addresses of AName as getaddrinfo orders them for AFamily (AF_UNSPEC:
/// any), written numerically ("::1", "127.0.0.2"); empty when it has none.
std::vector<std::string> ResolverOrder(const std::string& AName, int AFamily);

}  // namespace TestSupport
