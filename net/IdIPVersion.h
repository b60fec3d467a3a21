#pragma once
// Which addresses a host may give.

/// Id_IPv4 is the client's, the only one it takes (a dotted quad,
/// "LOCALHOST" or a name's IPv4 address). The tools' engine asks for any of
/// them: Id_IPv6 takes IPv6 addresses only; Id_IPvEither takes both, in the
/// order the system's resolver gives them (RFC 6724).
enum TIdIPVersion { Id_IPv4, Id_IPv6, Id_IPvEither };
