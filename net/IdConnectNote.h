#pragma once
// What a connect did at each address, for a tool's verbose log. The tools'
// engine calls the hook as its connect goes; nothing else waits on it.

#include <functional>
#include <string>

struct TIdConnectNote {
  enum TKind {
    cnTrying,     // an attempt at Address has started
    cnFailed,     // that attempt failed; Error says how
    cnConnected,  // that attempt won: the connection goes on with it
  };
  TKind Kind = cnTrying;
  /// The address as it is written with its port: "192.0.2.1:1234", "[2001:db8::1]:1234".
  std::string Address;
  /// cnFailed: the failure's message on one line ("Socket Error # 10061 Connection refused.").
  std::string Error;

  /// One line for a log: "trying [::1]:1234", "[::1]:1234 failed: Socket Error # ...",
  /// "connected to [::1]:1234".
  std::string Text() const;
};

using TIdConnectNoteEvent = std::function<void(const TIdConnectNote& ANote)>;
