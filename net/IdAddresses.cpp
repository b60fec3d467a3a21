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

TIdIPVersion IdAddressVersion(const sockaddr* AAddress) {
  if (AAddress->sa_family != AF_INET6) return Id_IPv4;
  return IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(AAddress)->sin6_addr) ? Id_IPv4 : Id_IPv6;
}

TIdIPVersion IdLiteralVersion(const std::string& AHost) {
  // The C library reads only up to a NUL: a text holding one is no address.
  if (AHost.find('\0') != std::string::npos) return Id_IPvEither;
  in_addr Four{};
  if (::inet_pton(AF_INET, AHost.c_str(), &Four) == 1) return Id_IPv4;
  sockaddr_in6 Six{};
  Six.sin6_family = AF_INET6;
  if (::inet_pton(AF_INET6, AHost.substr(0, AHost.find('%')).c_str(), &Six.sin6_addr) != 1) return Id_IPvEither;
  return IdAddressVersion(reinterpret_cast<const sockaddr*>(&Six));
}

bool IsAddressLiteral(const std::string& AHost) { return IdLiteralVersion(AHost) != Id_IPvEither; }

void AddAddress(std::vector<TIdAddress>& AAddresses, const sockaddr* AAddress, socklen_t ALength, std::uint16_t APort,
                TIdIPVersion AVersion) {
  if (AAddress == nullptr || (AAddress->sa_family != AF_INET && AAddress->sa_family != AF_INET6)) return;
  if (ALength > sizeof(sockaddr_storage)) return;
  if (AVersion != Id_IPvEither && IdAddressVersion(AAddress) != AVersion) return;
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
  for (const addrinfo* Ai = Found; Ai != nullptr; Ai = Ai->ai_next) {
    // IPv6 only: an IPv4-mapped address (a literal, or a name's) would connect over IPv4.
    AddAddress(Addresses, Ai->ai_addr, Ai->ai_addrlen, APort, AVersion);
  }
  if (Addresses.empty()) IdSocketError::Raise(IdSocketError::WSAHOST_NOT_FOUND);
  return Addresses;
}
