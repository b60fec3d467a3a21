#include "TelnetLink.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "IdException.h"
#include "IdTelnetDecoder.h"
#include "SocketError.h"

namespace PlugboardEngine {

namespace {

// Octets read in one turn of the loop at the most: a switch that never stops
// talking gets its share, and the other sessions theirs.
constexpr std::size_t cReadTurn = 64 * 1024;

}  // namespace

std::string LinkFailureText(int AError) {
  return AError == cClosedGracefully ? EIdConnClosedGracefully().what() : IdSocketError::Message(AError);
}

// The decoder's replies go out after what is queued already.
class TTelnetLink::TReplySink final : public TIdTelnetDecoderSink {
 public:
  explicit TReplySink(TTelnetLink& ALink) : fLink(ALink) {}
  void SendReply(std::span<const std::uint8_t> AReply) override { fLink.fOut.append(AReply.begin(), AReply.end()); }
  // The tools show no echo; the negotiation's reply is what counts.
  void NotifyTelnetCommand(TIdTelnetCommand) override {}
  void FinishSubnegotiation(std::span<const std::uint8_t> AData) override {
    AnswerSubnegotiation(AData, fLink.fTerminal, *this);
  }

 private:
  TTelnetLink& fLink;
};

TTelnetLink::TTelnetLink(TEventLoop& ALoop, int ASocket) : fLoop(ALoop), fFd(ASocket), fActivity(ALoop) {
  UpdateWatch();
}

TTelnetLink::~TTelnetLink() {
  fLoop.UnwatchClosing(fFd);
  ::close(fFd);
}

void TTelnetLink::UpdateWatch() {
  const std::uint32_t wanted = (fEnded ? 0u : std::uint32_t{EPOLLIN}) | (fOut.empty() || fWriteError ? 0u : std::uint32_t{EPOLLOUT});
  if (wanted == fWatched) return;
  fWatched = wanted;
  if (wanted == 0) {
    fLoop.Unwatch(fFd);
  } else {
    fLoop.Watch(fFd, wanted, [this](std::uint32_t AEvents) { OnReady(AEvents); });
  }
}

void TTelnetLink::OnReady(std::uint32_t AEvents) {
  if ((AEvents & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0 && !fEnded) Read(false);
  if ((AEvents & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0 && !fOut.empty() && fWriteError == 0) fWriteError = Flush();
  UpdateWatch();
  // The last thing here: the session goes on at once and may end the link.
  fActivity.Fire();
}

void TTelnetLink::ReadNow() { Read(true); }

// Decodes what is waiting (a turn's worth) and sends the replies it calls
// for, as far as the socket takes them now. A read that did not fill the
// buffer took all there was: unless AToTheEnd, the loop's next look (the
// socket's readiness) tells whether more came, a close included.
void TTelnetLink::Read(bool AToTheEnd) {
  if (fEnded) return;
  std::array<char, 16 * 1024> buffer;
  TReplySink sink(*this);
  for (std::size_t read = 0; read < cReadTurn;) {
    const ssize_t got = ::recv(fFd, buffer.data(), buffer.size(), 0);
    if (got > 0) {
      read += static_cast<std::size_t>(got);
      const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
      std::string data;
      if (DecodeTelnetChunk(chunk, fState, fSubnegotiation, data, sink)) {
        fText.append(chunk);
      } else {
        fText += data;
      }
      if (!AToTheEnd && static_cast<std::size_t>(got) < buffer.size()) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Everything sent before the close (or the reset) has been read by now.
    fEnded = true;
    fEndError = got == 0 ? 0 : IdSocketError::FromErrno(errno);
    break;
  }
  if (!fOut.empty() && fWriteError == 0) fWriteError = Flush();
}

int TTelnetLink::Flush() {
  while (!fOut.empty()) {
    const ssize_t sent = ::send(fFd, fOut.data(), fOut.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
      fOut.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return IdSocketError::FromErrno(errno);
  }
  return 0;
}

TTask<TTelnetLink::TResult> TTelnetLink::Write(std::string AOctets, TTime AUntil) {
  // A switch that has closed its side takes nothing more.
  if (fEnded) co_return TResult{TWaitResult::wrReady, fEndError != 0 ? fEndError : cClosedGracefully};
  fOut += AOctets;
  for (;;) {
    if (fWriteError == 0) fWriteError = Flush();
    if (fWriteError != 0) co_return TResult{TWaitResult::wrReady, fWriteError};
    if (fOut.empty()) co_return TResult{};
    UpdateWatch();
    const TWaitResult waited = co_await fActivity.Wait(AUntil);
    if (waited == TWaitResult::wrTimedOut) co_return TResult{waited, IdSocketError::WSAETIMEDOUT};
    if (waited == TWaitResult::wrStopped) co_return TResult{waited, 0};
  }
}

TTask<TWaitResult> TTelnetLink::WaitForText(TTime AUntil) {
  if (!fText.empty() || fEnded) co_return TWaitResult::wrReady;
  co_return co_await fActivity.Wait(AUntil);
}

std::string TTelnetLink::TakeText() { return std::exchange(fText, {}); }

}  // namespace PlugboardEngine
