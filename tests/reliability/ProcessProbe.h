#pragma once
// What the process holds, read from /proc/self: open descriptors, threads,
// memory, and whether a thread sits blocked in a send.

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

/// Sanitizers make memory figures coarse and large streams slow; the tests
/// scale their volumes and tolerances by these.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool UnderSanitizer = true;
#else
inline constexpr bool UnderSanitizer = false;
#endif
#if defined(__SANITIZE_THREAD__)
inline constexpr bool UnderThreadSanitizer = true;
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif

inline std::size_t OpenDescriptors() {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) ++Count;
  return Count;  // includes the one the iterator holds, equally every time
}

/// Open sockets and eventfds: what a client holds per connection. Other
/// descriptors (Qt's, the sanitizer's) come and go on their own.
inline std::size_t OpenSocketsAndEventfds() {
  std::size_t Count = 0;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code Error;
    const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
    if (Target.rfind("socket:", 0) == 0 || Target == "anon_inode:[eventfd]") ++Count;
  }
  return Count;
}

/// The open descriptors and what they refer to, for failure messages.
inline std::string DescribeDescriptors() {
  std::string Text;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code Error;
    Text += Entry.path().filename().string() + " -> " + std::filesystem::read_symlink(Entry.path(), Error).string() + "\n";
  }
  return Text;
}

/// A field of /proc/self/status ("Threads", "VmRSS", "VmHWM"), in its own unit (kB for memory).
inline long StatusField(const char* AName) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  const std::string Key = std::string(AName) + ":";
  while (std::getline(Status, Line)) {
    if (Line.rfind(Key, 0) != 0) continue;
    std::istringstream Value(Line.substr(Key.size()));
    long Number = -1;
    Value >> Number;
    return Number;
  }
  return -1;
}

inline long ThreadCount() { return StatusField("Threads"); }

/// The thread count to compare against later: a throwaway thread runs first,
/// since some runtimes (ThreadSanitizer's) start a helper thread of their own
/// when the process creates its first thread.
inline long BaselineThreadCount() {
  std::thread([] {}).join();
  return ThreadCount();
}
inline long ResidentKiB() { return StatusField("VmRSS"); }
inline long PeakResidentKiB() { return StatusField("VmHWM"); }

inline pid_t CurrentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

/// True while thread ATid waits inside a send (sendto or sendmsg) for room in
/// the socket's send buffer: its /proc syscall file names the call and its
/// wait channel is the socket wait ("wait_woken"), not a brief sleep on the
/// socket's lock, which a receive on another thread can cause.
inline bool WaitsForSendBuffer(pid_t ATid) {
  const std::string Task = "/proc/self/task/" + std::to_string(ATid);
  std::ifstream Syscall(Task + "/syscall");
  std::string Number;
  if (!(Syscall >> Number)) return false;
  if (Number != std::to_string(SYS_sendto) && Number != std::to_string(SYS_sendmsg)) return false;
  std::ifstream WaitChannel(Task + "/wchan");
  std::string Channel;
  return static_cast<bool>(WaitChannel >> Channel) && Channel == "wait_woken";
}

/// True once a send by thread ATid on ASocket can never finish while the peer
/// reads nothing: the thread waits for room in the send buffer, the peer's
/// window is closed and every octet it took has been acknowledged, so no
/// acknowledgement is left that could free room.
inline bool SendIsStuck(pid_t ATid, int ASocket) {
  tcp_info Info{};
  socklen_t Length = sizeof Info;
  if (::getsockopt(ASocket, IPPROTO_TCP, TCP_INFO, &Info, &Length) != 0) return false;
  return WaitsForSendBuffer(ATid) && Info.tcpi_snd_wnd == 0 && Info.tcpi_unacked == 0 && Info.tcpi_notsent_bytes > 0 &&
         WaitsForSendBuffer(ATid);
}
