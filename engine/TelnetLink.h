#pragma once
// One Telnet connection on the loop, in octets from end to end: what the
// switch sends is read as soon as it arrives, its Telnet commands answered
// (the panel's fixed policy, terminal type "dumb") and removed; the text is
// kept until the session takes it. Writes go out whole and in order, the
// negotiation replies queued before them included.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "EventLoop.h"
#include "IdTelnetTypes.h"
#include "Signal.h"
#include "Task.h"

namespace PlugboardEngine {

/// A write's failure when the switch had closed its side in order before it.
inline constexpr int cClosedGracefully = -1;

/// A failure's message as the panel words it: "Connection Closed Gracefully.",
/// or "Socket Error # 10054\r\nConnection reset by peer." and the like.
std::string LinkFailureText(int AError);

class TTelnetLink {
 public:
  /// Takes ASocket, connected and non-blocking (watched or not); closes it at the end.
  TTelnetLink(TEventLoop& ALoop, int ASocket);
  ~TTelnetLink();
  TTelnetLink(const TTelnetLink&) = delete;
  TTelnetLink& operator=(const TTelnetLink&) = delete;

  /// What a write or a wait ended with.
  struct TResult {
    TWaitResult fWait = TWaitResult::wrReady;
    int fError = 0;  // 0, cClosedGracefully or the Windows Sockets number of the failure (10060: AUntil passed)
  };

  /// Writes AOctets whole, after whatever is queued, before AUntil. While it
  /// waits for room, what the switch sends is read as always.
  TTask<TResult> Write(std::string AOctets, TTime AUntil);

  /// Waits until the switch has sent something, the connection has ended,
  /// AUntil has passed or the loop stops. Returns at once when text is waiting
  /// or the connection has ended already.
  TTask<TWaitResult> WaitForText(TTime AUntil);

  /// The text received and not yet taken (Telnet commands removed).
  std::string TakeText();

  /// Reads what is waiting on the socket now, without waiting (before a
  /// close: whatever the switch sent is read too).
  void ReadNow();

  /// The switch closed its side, or the connection failed; nothing more comes.
  bool Ended() const { return fEnded; }
  /// How it ended: 0 for an orderly close by the switch, else the Windows
  /// Sockets number of the failure (10054: reset).
  int EndError() const { return fEndError; }

 private:
  class TReplySink;
  void Read(bool AToTheEnd);
  // Sends as much of fOut as the socket takes now; the failure's number, else 0.
  int Flush();
  // Watches the socket for what the link needs now: text while it has not
  // ended, room while anything waits to go out.
  void UpdateWatch();
  void OnReady(std::uint32_t AEvents);

  TEventLoop& fLoop;
  int fFd;
  TSignal fActivity;
  std::string fText;
  std::string fOut;
  int fWriteError = 0;
  bool fEnded = false;
  int fEndError = 0;
  std::uint32_t fWatched = 0;
  TIdTelnetState fState = TIdTelnetState::tnsDATA;
  std::vector<std::uint8_t> fSubnegotiation;
  std::u16string fTerminal = u"dumb";
};

}  // namespace PlugboardEngine
