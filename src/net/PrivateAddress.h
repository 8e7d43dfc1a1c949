#pragma once

#include "net/Resolver.h"

#include <string_view>

#include <sys/socket.h>

namespace whois {

// Which addresses a connection may reach. A server on the Internet names the next server to
// ask (a referral, a redirect, a link); it must not send this program to the user's own
// machine or network, unless the server itself is there.
enum class AddressRule {
    Any,
    PublicOnly, // no address IsPrivateAddress names
    // The first server anywhere; the servers it sends the request on to (HTTP redirects) at
    // private addresses only when the first one was at one. A TCP connection is its own
    // first hop: for it this is Any.
    PublicAfterFirstHop,
};

// Whether `address` is not a public Internet address: unspecified and "this network"
// (0.0.0.0/8, ::), loopback (127.0.0.0/8, ::1), private networks (10/8, 172.16/12,
// 192.168/16), shared address space (100.64/10), link-local (169.254/16, fe80::/10),
// benchmarking (198.18/15), multicast (224/4, ff00::/8), reserved and broadcast (240/4),
// unique-local (fc00::/7), site-local (fec0::/10), IPv4-compatible (::/96), local-use NAT64
// (64:ff9b:1::/48), and IPv4-mapped (::ffff:0:0/96), translated (::ffff:0:0:0/96), NAT64
// (64:ff9b::/96) and 6to4 (2002::/16) forms of such IPv4 addresses. An address of any other
// family, or too short for its family, counts as private. Never fails.
bool IsPrivateAddress(const sockaddr& address, socklen_t length);
bool IsPrivateAddress(const ResolvedAddress& address);
// The same for an address as text ("10.0.0.1", "fe80::1"); false for text that is none.
bool IsPrivateAddress(std::string_view numeric);

} // namespace whois
