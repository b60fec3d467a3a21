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
//     const TestSupport::TPrivateHosts Hosts("127.0.0.2 two.test\n::1 two.test\n");
//     ...
//   }

#include <string>
#include <vector>

namespace TestSupport {

class TPrivateHosts {
 public:
  /// AHostsText is the whole file. Raises std::runtime_error when the
  /// namespace or the mount cannot be made.
  explicit TPrivateHosts(const std::string& AHostsText);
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
