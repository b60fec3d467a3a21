#pragma once
// The IPv4 TCP sockets of this network namespace as /proc/net/tcp lists them,
// for tests that prove a connection's state from outside (a reset taken, a SYN
// still unanswered). One reading of that table.

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

/// A TCP state as /proc/net/tcp writes it.
enum class TTcpState { tsEstablished = 0x01, tsSynSent = 0x02, tsCloseWait = 0x08 };

struct TTcpEntry {
  std::string fLocal;   // "0100007F:04D2": the address's 32 bits as one hexadecimal number, then the port
  std::string fRemote;
  int fState = 0;       // TTcpState's numbers, among others
  bool Is(TTcpState AState) const { return fState == static_cast<int>(AState); }
};

/// Every socket the table lists, in its order.
std::vector<TTcpEntry> TcpTable();

/// AAddress and APort (host order) as the table writes an end.
std::string TcpTableEnd(in_addr AAddress, std::uint16_t APort);

}  // namespace TestSupport
