#include "IdAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "SocketError.h"

std::string TIdAddress::Text() const {
  char Host[NI_MAXHOST] = {};
  char Port[NI_MAXSERV] = {};
  if (::getnameinfo(Raw(), Length, Host, sizeof Host, Port, sizeof Port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  if (Family() == AF_INET6) return std::string("[") + Host + "]:" + Port;
  return std::string(Host) + ":" + Port;
}

bool IsAddressLiteral(const std::string& AHost) {
  unsigned char Octets[sizeof(in6_addr)];
  if (::inet_pton(AF_INET, AHost.c_str(), Octets) == 1) return true;
  // An IPv6 address may name its zone after a '%'.
  return ::inet_pton(AF_INET6, AHost.substr(0, AHost.find('%')).c_str(), Octets) == 1;
}

void AddAddress(std::vector<TIdAddress>& AAddresses, const sockaddr* AAddress, socklen_t ALength, std::uint16_t APort) {
  if (AAddress == nullptr || (AAddress->sa_family != AF_INET && AAddress->sa_family != AF_INET6)) return;
  if (ALength > sizeof(sockaddr_storage)) return;
  TIdAddress Address;
  std::memcpy(&Address.Storage, AAddress, ALength);
  Address.Length = ALength;
  if (AAddress->sa_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&Address.Storage)->sin_port = htons(APort);
  } else {
    reinterpret_cast<sockaddr_in6*>(&Address.Storage)->sin6_port = htons(APort);
  }
  const bool Seen = std::any_of(AAddresses.begin(), AAddresses.end(), [&](const TIdAddress& AEarlier) {
    return AEarlier.Length == Address.Length && std::memcmp(&AEarlier.Storage, &Address.Storage, Address.Length) == 0;
  });
  if (!Seen) AAddresses.push_back(Address);
}

std::vector<TIdAddress> LookupAddresses(const std::string& AHost, TIdIPVersion AVersion, std::uint16_t APort) {
  addrinfo Hints{};
  Hints.ai_family = AVersion == Id_IPv4 ? AF_INET : AVersion == Id_IPv6 ? AF_INET6 : AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_protocol = IPPROTO_TCP;
  // No AI_ADDRCONFIG: it ignores loopback, so a host with nothing but a
  // loopback (a test's network namespace, a switch on this machine) would find
  // no address at all. An address of a family without a route fails at once
  // and the next one is tried.
  Hints.ai_flags = 0;
  addrinfo* Found = nullptr;
  const int Rc = ::getaddrinfo(AHost.c_str(), nullptr, &Hints, &Found);
  if (Rc != 0) IdSocketError::Raise(IdSocketError::FromLookupError(Rc));
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> Owner(Found, ::freeaddrinfo);

  std::vector<TIdAddress> Addresses;
  for (const addrinfo* Ai = Found; Ai != nullptr; Ai = Ai->ai_next) AddAddress(Addresses, Ai->ai_addr, Ai->ai_addrlen, APort);
  if (Addresses.empty()) IdSocketError::Raise(IdSocketError::WSAHOST_NOT_FOUND);
  return Addresses;
}
