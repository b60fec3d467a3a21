/*
 * Carries bytes between sockets and sessions: what a client sends goes into its TSimSession, and
 * the log lines and replies that come out are written to the log and queued for sending. Listen
 * must have succeeded before Run, since it also creates the signal pipe that ends the loop. A
 * descriptor is held in fClients while its session lives, then either closed or moved to fClosing,
 * where its input is discarded until the peer ends or a deadline passes. Each round of Run handles
 * expired deadlines first, then waits, then serves the signal, existing connections and new ones
 * in that order. Running out of descriptors pauses accepting on every switch, and each close may
 * lift that pause.
 */
#include "SimServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "HostText.h"
#include "SimSession.h"

namespace SwitchSim {

namespace {

// File scope because a signal handler receives nothing but the signal number. Listen sets it
// before installing the handler, and the destructor resets it to -1.
int gSignalWrite = -1;

// Self-pipe: the handler only writes the signal number; the loop does the rest.
extern "C" void OnStopSignal(int ASignal) {
  // The handler can run between a failed call and the check of its errno, so the value that write
  // may change is put back.
  const int saved = errno;
  const auto octet = static_cast<unsigned char>(ASignal);
  [[maybe_unused]] const auto written = write(gSignalWrite, &octet, 1);
  errno = saved;
}

// "60", "0.5": seconds as the option was given.
std::string Seconds(std::chrono::milliseconds ALimit) {
  std::string text = std::to_string(ALimit.count() / 1000);
  if (const auto millis = ALimit.count() % 1000; millis != 0) {
    // Adding 1000 keeps the leading zeros of the fraction: 1050 ms gives 50, then "1050", then
    // "050", and without its trailing zero "05", so the text is "1.05". A whole number of seconds
    // skips this and gets no point.
    std::string fraction = std::to_string(1000 + millis).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

// "127.0.0.1:40000", "[::1]:40000".
std::string PeerName(const sockaddr_storage& AAddress, socklen_t ALength) {
  char host[NI_MAXHOST] = {};
  char port[NI_MAXSERV] = {};
  // The numeric flags prevent a name lookup, which could block the single loop, and ensure that
  // the port text is digits for stoul.
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&AAddress), ALength, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  return PlugboardCli::HostPortText(host, static_cast<std::uint16_t>(std::stoul(port)));
}

}  // namespace

// Held through unique_ptr, so its address stays put while fSwitches grows; clients keep a
// reference to it and Run keeps pointers. fClients counts the places taken here, without
// connections that are merely draining in fClosing.
struct TSimServer::TSwitch {
  int fListenFd = -1;
  std::string fWhere;  // ADDR:PORT
  std::string fTag;    // what its log lines start with
  TOutlets fOutlets{};
  std::size_t fClients = 0;
};

// One connection with its session and unsent output. It has no destructor that closes fFd: whoever
// erases it must close the descriptor or hand it to CloseAfterReply, as Drop does.
struct TSimServer::TClient {
  TClient(int AFd, unsigned AId, std::string APeer, TSwitch& ASwitch, const TCredentials& ACredentials)
      : fFd(AFd), fId(AId), fPeer(std::move(APeer)), fSwitch(ASwitch), fSession(ASwitch.fOutlets, ACredentials) {}
  // Start of the login period. Activity does not move it, so a client that keeps sending without
  // logging in still runs out of time.
  std::chrono::steady_clock::time_point fConnected = std::chrono::steady_clock::now();
  int fFd;
  unsigned fId;
  std::string fPeer;
  TSwitch& fSwitch;
  TSimSession fSession;
  // Bytes the socket has not taken yet. Publish appends at the end and Flush removes from the
  // front, so replies keep their order.
  std::string fPending;
  std::uint32_t fWatched = 0;  // the epoll events asked for
};

TSimServer::TSimServer(TCredentials ACredentials, TSimLog& ALog, bool ATagLines)
    : fCredentials(std::move(ACredentials)), fLog(ALog), fTagLines(ATagLines) {}

TSimServer::~TSimServer() {
  for (const auto& [fd, client] : fClients) close(fd);
  for (const auto& [fd, deadline] : fClosing) close(fd);
  if (fSpareFd >= 0) close(fSpareFd);
  for (const auto& sw : fSwitches) {
    if (sw->fListenFd >= 0) close(sw->fListenFd);
  }
  if (fSignalRead >= 0) close(fSignalRead);
  if (fEpollFd >= 0) close(fEpollFd);
  if (gSignalWrite >= 0) {
    close(gSignalWrite);
    gSignalWrite = -1;
  }
}

void TSimServer::Write(const TSwitch& ASwitch, const std::string& ALine) { fLog.Write(ASwitch.fTag + ALine); }

bool TSimServer::Listen(const std::string& AAddress, std::uint16_t APort, std::string& AError) {
  const std::string where = PlugboardCli::HostPortText(AAddress, APort);
  // A literal address only (a zone included): never a name to look up.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  // The port is passed as text too, so the result holds a complete socket address of either
  // family, ready for bind.
  if (getaddrinfo(AAddress.c_str(), std::to_string(APort).c_str(), &hints, &found) != 0 || found == nullptr) {
    AError = "'" + AAddress + "' is not an IPv4 or IPv6 address";
    return false;
  }
  sockaddr_storage address{};
  const socklen_t addressLength = found->ai_addrlen;
  const int family = found->ai_family;
  // Copied out because freeaddrinfo releases the memory that found points to.
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  freeaddrinfo(found);
  auto sw = std::make_unique<TSwitch>();
  sw->fWhere = where;
  if (fTagLines) sw->fTag = where + " ";
  sw->fListenFd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sw->fListenFd < 0) {
    AError = std::string("cannot create a socket: ") + std::strerror(errno);
    return false;
  }
  const int listenFd = sw->fListenFd;
  fSwitches.push_back(std::move(sw));  // closed by the destructor from here on
  const int one = 1;
  // Lets a restarted simulator bind its port again while connections of the previous run are still
  // in TIME_WAIT.
  setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // "[::]" means IPv6 only, so that "0.0.0.0" can be a switch of its own beside it.
  if (family == AF_INET6) setsockopt(listenFd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
  if (bind(listenFd, reinterpret_cast<const sockaddr*>(&address), addressLength) != 0) {
    // Saved at once, since building the message strings could change errno.
    const int error = errno;
    if (error == EADDRINUSE) {
      AError = where + " is already in use: another program (perhaps another simulator) listens there. "
               "Stop it or choose another address with --listen.";
    } else {
      AError = "cannot listen on " + where + ": " + std::strerror(error);
    }
    return false;
  }
  if (listen(listenFd, 16) != 0) {
    AError = "cannot listen on " + where + ": " + std::strerror(errno);
    return false;
  }

  // Done by the first successful listen and shared by later switches. A signal that arrives before
  // Run starts waits in the pipe and stops the loop in its first round. Both ends are
  // non-blocking, so a full pipe cannot hang the handler.
  if (fSignalRead < 0) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
      AError = std::string("cannot create the signal pipe: ") + std::strerror(errno);
      return false;
    }
    fSignalRead = pipeFds[0];
    gSignalWrite = pipeFds[1];
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
  }

  Write(*fSwitches.back(), "listening on " + where + ", user " + Escape(fCredentials.fUser) + ", password ***");
  return true;
}

int TSimServer::Run() {
  // epoll, not poll: a room of 1024 switches would otherwise cost a look at
  // every listening socket for each line any one client sends.
  const int epollFd = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd < 0) {
    fLog.Write(std::string("epoll_create1 failed: ") + std::strerror(errno));
    return 1;
  }
  fEpollFd = epollFd;
  fSpareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  Watch(fSignalRead, EPOLLIN);
  std::map<int, TSwitch*> listening;
  for (const auto& sw : fSwitches) {
    Watch(sw->fListenFd, EPOLLIN);
    listening.emplace(sw->fListenFd, sw.get());
  }
  std::vector<epoll_event> events(64);
  std::vector<TSwitch*> accepting;
  while (true) {
    // Late clients are closed before the wait, so no event already fetched can refer to them. The
    // result limits the wait to the nearest deadline.
    const int waitMs = CloseLateClients();
    const int count = epoll_wait(fEpollFd, events.data(), static_cast<int>(events.size()), waitMs);
    if (count < 0) {
      // A stop signal interrupts the wait; its number is in the pipe by then, and the next wait
      // reports it.
      if (errno == EINTR) continue;
      fLog.Write(std::string("epoll_wait failed: ") + std::strerror(errno));
      return 1;
    }
    // The signal first, then the clients, then new connections: a descriptor
    // a client dropped in this round is not reused before the round ends.
    accepting.clear();
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd != fSignalRead) continue;
      unsigned char signalNumber = 0;
      [[maybe_unused]] const auto got = read(fSignalRead, &signalNumber, 1);
      fLog.Write(std::string("stopping on ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM") + ", closing " +
                 std::to_string(fClients.size()) + " connection(s)");
      return 0;
    }
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (const auto sw = listening.find(fd); sw != listening.end()) {
        accepting.push_back(sw->second);
        continue;
      }
      if (fClosing.count(fd) != 0) {
        DrainClosing(fd);
        continue;
      }
      const auto found = fClients.find(fd);
      // A client dropped earlier may still have an event; it is skipped here.
      if (found == fClients.end()) continue;
      TClient& client = *found->second;
      // Hang-ups and errors go through recv too, which yields the end of stream or the errno that
      // Drop logs.
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        ReadFrom(client);  // may drop the client
        if (fClients.find(fd) == fClients.end()) continue;
      }
      // Tried right away instead of waiting for EPOLLOUT. False means Flush has dropped the
      // client, so the reference must not be used again.
      if (!client.fPending.empty() && !Flush(client)) continue;
      if (client.fSession.Quit() && client.fPending.empty()) {
        // After quit or the last refused login: what the client sent meanwhile
        // must not turn the close into a reset that throws the reply away.
        Drop(fd, "closed after quit", true);
        continue;
      }
      Rewatch(client);
    }
    for (TSwitch* sw : accepting) {
      // Checked for each switch, because an Accept earlier in this list may have started the
      // pause.
      if (!fAcceptPaused) Accept(*sw);
    }
  }
}

void TSimServer::Watch(int AFd, std::uint32_t AEvents) {
  epoll_event event{};
  event.events = AEvents;
  event.data.fd = AFd;
  epoll_ctl(fEpollFd, EPOLL_CTL_ADD, AFd, &event);
}

void TSimServer::Rewatch(TClient& AClient) {
  // Output waiting: until the client can take it. After quit: no more input.
  std::uint32_t wanted = AClient.fSession.Quit() ? 0u : std::uint32_t{EPOLLIN};
  if (!AClient.fPending.empty()) wanted |= EPOLLOUT;
  if (wanted == AClient.fWatched) return;
  epoll_event event{};
  event.events = wanted;
  event.data.fd = AClient.fFd;
  epoll_ctl(fEpollFd, EPOLL_CTL_MOD, AClient.fFd, &event);
  AClient.fWatched = wanted;
}

void TSimServer::Accept(TSwitch& ASwitch) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // accept4 overwrites length with the size of the peer's address, so it is reset for each
  // attempt; the second attempt follows when the spare descriptor is given up.
  const auto take = [&] {
    length = sizeof peer;
    return accept4(ASwitch.fListenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  };
  int fd = take();
  if (fd < 0) {
    if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM) return;  // the client gave up already
    // The client stays in the queue, and the listening socket readable: tried
    // again at once, this would spin. The spare descriptor makes room to tell
    // this client, and accepting pauses until a descriptor is given back.
    const bool descriptors = errno == EMFILE || errno == ENFILE;
    PauseAccepting();
    // The spare helps against a descriptor limit, not against a lack of memory; in that case the
    // client stays queued until the pause ends.
    if (!descriptors || fSpareFd < 0) return;
    close(fSpareFd);
    fSpareFd = -1;
    fd = take();
    if (fd >= 0) Refuse(ASwitch, fd, PeerName(peer, length), "no descriptor left");
    // The spare back when there is room again; until then accepting waits.
    DescriptorFreed();
    return;
  }
  const std::string name = PeerName(peer, length);
  if (ASwitch.fClients >= cMaxClients) {
    Refuse(ASwitch, fd, name, "too many connections");
    return;
  }
  auto client = std::make_unique<TClient>(fd, fNextId++, name, ASwitch, fCredentials);
  TClient& ref = *client;
  fClients.emplace(fd, std::move(client));
  ++ASwitch.fClients;
  Write(ASwitch, "#" + std::to_string(ref.fId) + " connected from " + name);
  ref.fSession.Start();
  Publish(ref);
  if (!Flush(ref)) return;
  // Registered with no events to match fWatched, which starts at 0. Rewatch can then use
  // EPOLL_CTL_MOD and sees a difference as soon as something is wanted.
  Watch(fd, 0);
  Rewatch(ref);
}

void TSimServer::Refuse(TSwitch& ASwitch, int AFd, const std::string& APeer, const std::string& AWhy) {
  static constexpr char cBusy[] = "Error: too many connections.\r\n";
  [[maybe_unused]] const auto sent = send(AFd, cBusy, sizeof cBusy - 1, MSG_NOSIGNAL);
  Write(ASwitch, "refused connection from " + APeer + ": " + AWhy);
  CloseAfterReply(AFd);
}

void TSimServer::CloseAfterReply(int AFd) {
  // The reply goes out before the end of the stream; what the client still
  // sends (its login line) is read and dropped, so the close resets nothing.
  shutdown(AFd, SHUT_WR);
  // The deadline is fixed here and not extended by further input, so a peer that keeps its side
  // open is closed by CloseLateClients.
  fClosing[AFd] = std::chrono::steady_clock::now() + cLastReplyDrain;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = AFd;
  // A former client is already registered with epoll and is modified; a connection refused by
  // Accept is not, so the change fails and it is added.
  if (epoll_ctl(fEpollFd, EPOLL_CTL_MOD, AFd, &event) != 0) epoll_ctl(fEpollFd, EPOLL_CTL_ADD, AFd, &event);
}

void TSimServer::DrainClosing(int AFd) {
  char buffer[4096];
  while (true) {
    const ssize_t got = recv(AFd, buffer, sizeof buffer, 0);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    CloseClosing(AFd);  // the end of its stream, or an error
    return;
  }
}

void TSimServer::CloseClosing(int AFd) {
  // The erase doubles as the ownership check: a descriptor no longer in fClosing is left alone,
  // since its number may belong to something else by now.
  if (fClosing.erase(AFd) == 0) return;
  close(AFd);
  DescriptorFreed();
}

void TSimServer::DescriptorFreed() {
  // The spare is refilled before accepting resumes. If the open fails, the pause stays, so the
  // next shortage does not find the spare missing.
  if (fSpareFd < 0) fSpareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fAcceptPaused && fSpareFd >= 0) ResumeAccepting();
}

void TSimServer::PauseAccepting() {
  fAcceptPausedUntil = std::chrono::steady_clock::now() + cAcceptPause;
  if (fAcceptPaused) return;
  fAcceptPaused = true;
  for (const auto& sw : fSwitches) {
    // The event mask stays 0, so a listening socket with queued clients no longer wakes the loop.
    // The queue itself is kept by the kernel.
    epoll_event event{};
    event.data.fd = sw->fListenFd;
    epoll_ctl(fEpollFd, EPOLL_CTL_MOD, sw->fListenFd, &event);
  }
}

void TSimServer::ResumeAccepting() {
  if (!fAcceptPaused) return;
  fAcceptPaused = false;
  for (const auto& sw : fSwitches) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = sw->fListenFd;
    epoll_ctl(fEpollFd, EPOLL_CTL_MOD, sw->fListenFd, &event);
  }
}

void TSimServer::ReadFrom(TClient& AClient) {
  const int fd = AClient.fFd;
  char buffer[4096];
  // One read per round keeps a busy client from holding up the others; epoll is level-triggered
  // here and reports the remaining bytes again.
  const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
  if (got == 0) {
    Drop(fd, "closed by the client");
    return;
  }
  if (got < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Drop(fd, std::string("connection lost: ") + std::strerror(errno));
    return;
  }
  AClient.fSession.Receive(std::string_view(buffer, static_cast<std::size_t>(got)));
  Publish(AClient);
  // Measured before this round's Flush, so the new replies count along with the old backlog. Drop
  // destroys AClient, which is why Run looks the descriptor up again afterwards.
  if (AClient.fPending.size() > cMaxPendingOutput) Drop(fd, "dropped: the client does not read its output");
}

// Must follow each call that feeds the session, or its log lines and replies stay inside it.
void TSimServer::Publish(TClient& AClient) {
  const std::string prefix = "#" + std::to_string(AClient.fId) + " ";
  for (const auto& line : AClient.fSession.TakeLog()) Write(AClient.fSwitch, prefix + line);
  AClient.fPending += AClient.fSession.TakeOutput();
}

bool TSimServer::Flush(TClient& AClient) {
  const int fd = AClient.fFd;
  while (!AClient.fPending.empty()) {
    const ssize_t sent = send(fd, AClient.fPending.data(), AClient.fPending.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      // A full socket buffer is no failure: the rest stays in fPending and Rewatch asks for
      // EPOLLOUT.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EINTR) continue;
      Drop(fd, std::string("connection lost: ") + std::strerror(errno));
      return false;
    }
    AClient.fPending.erase(0, static_cast<std::size_t>(sent));
  }
  return true;
}

int TSimServer::CloseLateClients() {
  const auto now = std::chrono::steady_clock::now();
  // Collected first and closed afterwards, because Drop erases from fClients and would invalidate
  // the running iteration.
  std::vector<int> late;
  auto next = std::chrono::steady_clock::time_point::max();
  for (const auto& [fd, client] : fClients) {
    if (client->fSession.LoggedIn()) continue;
    const auto deadline = client->fConnected + fLoginLimit;
    if (deadline <= now) {
      late.push_back(fd);
    } else {
      next = std::min(next, deadline);
    }
  }
  for (const int fd : late) {
    TClient& client = *fClients.at(fd);
    client.fPending += "Error: no login within " + Seconds(fLoginLimit) + " s; closing.\r\n";
    // If the whole message went out, the connection drains before its close; if part is still
    // pending, it is closed at once. Flush returning false means the client is already gone. This
    // runs before the fClosing scan, so a new drain deadline counts towards next.
    if (Flush(client)) Drop(fd, "closed: no login within " + Seconds(fLoginLimit) + " s", client.fPending.empty());
  }
  std::vector<int> drained;
  for (const auto& [fd, deadline] : fClosing) {
    if (deadline <= now) {
      drained.push_back(fd);
    } else {
      next = std::min(next, deadline);
    }
  }
  for (const int fd : drained) CloseClosing(fd);
  // Comes after the closes above, which may already have ended the pause through DescriptorFreed.
  if (fAcceptPaused) {
    if (fAcceptPausedUntil <= now) {
      // Nothing was given back in time (another program's descriptors, memory): try again.
      if (fSpareFd < 0) fSpareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      ResumeAccepting();
    } else {
      next = std::min(next, fAcceptPausedUntil);
    }
  }
  if (next == std::chrono::steady_clock::time_point::max()) return -1;
  // Rounded up: epoll_wait() coming back a little early would only go round once more.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
  // The cap of 1 << 30 ms, about 12 days, keeps the value within int. Waking at the cap does no
  // harm, as the remaining time is computed anew.
  return static_cast<int>(std::min<long long>(left, 1 << 30));
}

void TSimServer::Drop(int AFd, const std::string& AWhy, bool ALastReply) {
  const auto found = fClients.find(AFd);
  if (found == fClients.end()) return;
  // Taken before the erase, which destroys the client, because the switch's count is still needed
  // afterwards.
  TSwitch& sw = found->second->fSwitch;
  Write(sw, "#" + std::to_string(found->second->fId) + " " + AWhy);
  fClients.erase(found);
  --sw.fClients;
  if (ALastReply) {
    CloseAfterReply(AFd);
  } else {
    close(AFd);
    DescriptorFreed();
  }
}

}  // namespace SwitchSim
