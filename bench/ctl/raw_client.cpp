// The floor for plugboard-ctl's start-to-end time: a minimal client that reads
// the password file, connects, writes the login line and one outlet line, and
// closes. No Telnet, no threads, no checks beyond what it needs to work.
// Usage: raw_client ADDRESS PORT USER PASSWORD-FILE

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  std::string password;
  std::ifstream file(argv[4]);
  std::getline(file, password);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (fd < 0 || ::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return 2;
  }
  const std::string lines = std::string("login ") + argv[3] + " " + password + "\r\nport 1 1\r\n";
  if (::send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(lines.size())) return 3;
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
  return 0;
}
