/*
 * Collects the datagrams sent to a Unix socket in a thread of its own, for a test to look at while
 * senders carry on. Start binds the socket and launches Read, which appends to the list under the
 * mutex that Messages takes to copy it. A byte in the stop pipe ends the thread.
 */
#include "PrivateSyslog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace TestSupport {

// The thread is joined before the descriptors it polls are closed. A Start that failed leaves no
// thread but perhaps some descriptors, hence the separate checks.
TPrivateSyslog::~TPrivateSyslog() {
  if (fReader.joinable()) {
    const char stop = 's';
    (void)!::write(fStop[1], &stop, 1);
    fReader.join();
  }
  for (const int fd : {fSocket, fStop[0], fStop[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string TPrivateSyslog::Start(const std::string& APath) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path is copied with its NUL, so a path that exactly fills sun_path is refused too.
  if (APath.size() >= sizeof address.sun_path) return APath + " is too long for a socket";
  std::memcpy(address.sun_path, APath.c_str(), APath.size() + 1);
  fSocket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fSocket < 0 || ::pipe2(fStop, O_CLOEXEC) != 0) return std::string("cannot make a socket: ") + std::strerror(errno);
  // Sending to the socket needs write permission, which the umask may have taken from other users
  // at bind.
  if (::bind(fSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(APath.c_str(), 0666) != 0) {
    return "cannot bind " + APath + ": " + std::strerror(errno);
  }
  fReader = std::thread([this] { Read(); });
  return "";
}

void TPrivateSyslog::Read() {
  std::string buffer(65536, '\0');
  for (;;) {
    pollfd ready[2] = {{fSocket, POLLIN, 0}, {fStop[0], POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0 && errno != EINTR) return;
    // Stop comes first: datagrams still queued by then are dropped.
    if (ready[1].revents != 0) return;
    if ((ready[0].revents & POLLIN) == 0) continue;
    const ssize_t got = ::recv(fSocket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) continue;
    const std::lock_guard<std::mutex> lock(fMutex);
    fMessages.emplace_back(buffer.data(), static_cast<std::size_t>(got));
  }
}

std::vector<std::string> TPrivateSyslog::Messages() const {
  const std::lock_guard<std::mutex> lock(fMutex);
  return fMessages;
}

std::vector<std::string> SyslogTexts(const std::vector<std::string>& AMessages, const std::string& AIdent) {
  std::vector<std::string> texts;
  for (const std::string& message : AMessages) {
    // "<30>Dec 16 18:00:55 fence_plugboard[123]: text"
    const std::size_t close = message.find('>');
    // The blank and the bracket make the whole name match: "plugboard" does not find
    // "fence_plugboard[123]".
    const std::size_t ident = message.find(" " + AIdent + "[");
    if (message.empty() || message[0] != '<' || close == std::string::npos || ident == std::string::npos) continue;
    const std::size_t text = message.find("]: ", ident);
    if (text == std::string::npos) continue;
    // For the line above, close is 3, so the two characters "30" are taken and the result is "30
    // text".
    texts.push_back(message.substr(1, close - 1) + " " + message.substr(text + 3));
  }
  return texts;
}

}  // namespace TestSupport
