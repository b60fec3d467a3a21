/*
 * Takes a password from the first line of a file. Pieces are gathered until a line feed, the end
 * of the file, an error or the read limit; then the line is cut out and measured. APassword
 * changes only on success, AError only on failure.
 */
#include "PasswordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace PlugboardCli {

namespace {

/// A password file holds one short line; more than this is not read.
constexpr std::size_t cMaxRead = 64 * 1024;

std::string FirstLine(const std::string& AText) {
  // Without a line feed, find answers npos and substr keeps the whole text.
  std::string line = AText.substr(0, AText.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

bool ReadPasswordFile(const std::string& APath, std::string& APassword, std::string& AError) {
  const int fd = ::open(APath.c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  int error = fd < 0 ? errno : 0;
  while (fd >= 0 && error == 0 && text.size() < cMaxRead && text.find('\n') == std::string::npos) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (fd >= 0) ::close(fd);
  if (error != 0) {
    AError = "cannot read password file '" + APath + "': " + std::strerror(error);
    return false;
  }
  std::string line = FirstLine(text);
  // A text that hit the read limit without a line feed has at least 65536 octets, so it is refused
  // here, not used cut short.
  if (line.size() > cMaxPasswordLine) {
    AError = "password file '" + APath + "': its first line is longer than " + std::to_string(cMaxPasswordLine) +
             " octets";
    return false;
  }
  APassword = std::move(line);
  return true;
}

}  // namespace PlugboardCli
