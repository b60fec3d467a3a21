// The floor for plugboard-ctl's start-to-end time: a minimal client that reads
// the password file, opens one connection to each address from one poll loop,
// writes the login line and OUTLETS lines "port N 1" on each as soon as it
// stands, and closes it. No Telnet, no threads, no checks beyond what it needs
// to work.
// Usage: raw_client ADDRESS[,ADDRESS...] PORT USER PASSWORD-FILE [OUTLETS]   (OUTLETS: 1 to 4, default 1)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 1;
  std::string password;
  std::ifstream file(argv[4]);
  std::getline(file, password);
  const int outlets = argc == 6 ? std::atoi(argv[5]) : 1;
  std::string lines = std::string("login ") + argv[3] + " " + password + "\r\n";
  for (int outlet = 1; outlet <= outlets; ++outlet) lines += "port " + std::to_string(outlet) + " 1\r\n";
  // As many descriptors as the hard limit allows, as plugboard-ctl takes them.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);

  std::vector<pollfd> pending;
  std::istringstream addresses(argv[1]);
  for (std::string text; std::getline(addresses, text, ',');) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return 2;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) return 2;
    pending.push_back({fd, POLLOUT, 0});
  }
  while (!pending.empty()) {
    if (::poll(pending.data(), pending.size(), -1) < 0 && errno != EINTR) return 2;
    for (std::size_t i = 0; i < pending.size();) {
      if (pending[i].revents == 0) {
        ++i;
        continue;
      }
      const int fd = pending[i].fd;
      if (::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(lines.size())) return 3;
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
      pending[i] = pending.back();
      pending.pop_back();
    }
  }
  return 0;
}
