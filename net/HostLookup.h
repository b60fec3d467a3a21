#pragma once
// The client's name lookup behind a host that is neither "localhost" nor a
// dotted quad: the name's first IPv4 address. By default the system's
// resolver (getaddrinfo); replaceable, so that tests of names that must not
// resolve never wait on a real name server.

#include <netinet/in.h>

#include <string>

/// Answers 0 and the IPv4 address in AAddr, or a getaddrinfo error (EAI_*).
using THostLookup = int (*)(const std::string& AName, in_addr& AAddr);

/// Looks AName up through the lookup in place.
int LookupHost(const std::string& AName, in_addr& AAddr);

/// Puts ALookup in place (nullptr: the system's resolver); answers the one before.
THostLookup SetHostLookup(THostLookup ALookup);
