#pragma once
// A TCP client: host and port, one connection at a time through its own
// socket input/output handler.

#include <cstdint>
#include <memory>
#include <string>

#include "IdIOHandlerSocket.h"
#include "IdIPVersion.h"

class TIdTCPClientCustom {
 public:
  TIdTCPClientCustom() = default;
  virtual ~TIdTCPClientCustom();
  TIdTCPClientCustom(const TIdTCPClientCustom&) = delete;
  TIdTCPClientCustom& operator=(const TIdTCPClientCustom&) = delete;

  const std::u16string& Host() const { return fHost; }
  /// Stored for the next Connect and passed on to an existing handler.
  void SetHost(const std::u16string& AValue);
  std::uint16_t Port() const { return fPort; }
  void SetPort(std::uint16_t AValue);
  /// Part of the component's interface: 0, the client sets no time limit of
  /// its own on the connect and leaves it to the system.
  int ConnectTimeout() const { return 0; }
  /// Part of the component's interface: the host's one IPv4 address is taken
  /// (see TIdIOHandlerSocket::Open).
  TIdIPVersion IPVersion() const { return Id_IPv4; }

  /// Opens the TCP connection: "Already connected." when Connected is true
  /// and a socket is open (octets left behind a closed socket are discarded);
  /// EIdHostRequired for an empty host, EIdPortRequired for port 0; then
  /// BeforeOpen, creates the handler if there is none and opens it. When
  /// opening fails the handler is closed and released and the failure propagates.
  virtual void Connect();

  /// False without a handler; otherwise the handler's Connected test.
  virtual bool Connected();

  /// Closes the connection without sending anything. Does nothing when no
  /// connection is open. The handler and its input buffer survive.
  virtual void Disconnect(bool ANotifyPeer);
  void Disconnect() { Disconnect(true); }

  /// The handler, or nullptr while the client has no transport.
  TIdIOHandlerSocket* IOHandler() const { return fIOHandler.get(); }
  /// The handler for writes; raises EIdNotConnected while there is none.
  TIdIOHandlerSocket& Socket() const;

 protected:
  /// Part of the component's interface: runs before the close when the peer is to be notified; sends nothing.
  virtual void DisconnectNotifyPeer() {}
  /// Runs in Connect once its checks have passed, before the handler is
  /// created or opened: the last moment to let go of the previous connection.
  virtual void BeforeOpen() {}

 private:
  std::u16string fHost;
  std::uint16_t fPort = 0;
  std::unique_ptr<TIdIOHandlerSocket> fIOHandler;
};
