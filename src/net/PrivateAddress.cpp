/*
 * Decides whether an IPv4 or IPv6 address is private by matching it against fixed blocks. IPv4
 * addresses become host-order 32-bit numbers tested against kPrivateIpv4 by prefix and length.
 * IPv6 addresses are tested byte by byte, and forms that embed an IPv4 address have it extracted
 * and judged by the IPv4 table. The public overloads only unpack a sockaddr, a ResolvedAddress or
 * text into these two checks.
 */
#include "net/PrivateAddress.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace whois {
namespace {

struct Ipv4Block {
    std::uint32_t prefix;
    int length;
};

constexpr Ipv4Block kPrivateIpv4[] = {
    {0x00000000, 8},  // "this network", 0.0.0.0 reaching this machine
    {0x0A000000, 8},  // private
    {0x64400000, 10}, // shared address space (carrier-grade NAT)
    {0x7F000000, 8},  // loopback
    {0xA9FE0000, 16}, // link-local
    {0xAC100000, 12}, // private
    {0xC0A80000, 16}, // private
    {0xC6120000, 15}, // benchmarking, often used inside networks
    {0xE0000000, 4},  // multicast
    {0xF0000000, 4},  // reserved, broadcast
};

bool InBlock(std::uint32_t address, std::uint32_t prefix, int length)
{
    // Length 0 is handled apart because shifting a 32-bit value by 32 is undefined; length 10
    // gives mask 0xFFC00000. A prefix must have no bits set below its length, or it can never
    // match.
    const std::uint32_t mask = length == 0 ? 0 : ~std::uint32_t{0} << (32 - length);
    return (address & mask) == prefix;
}

bool IsPrivateIpv4(std::uint32_t address)
{
    for (const Ipv4Block& block : kPrivateIpv4) {
        if (InBlock(address, block.prefix, block.length)) {
            return true;
        }
    }
    return false;
}

std::uint32_t Ipv4At(const std::uint8_t* bytes)
{
    // Big-endian assembly: bytes 192, 0, 2, 1 give 0xC0000201.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

bool StartsWith(const std::uint8_t* bytes, std::initializer_list<std::uint8_t> prefix)
{
    // The caller must supply at least prefix.size() readable bytes; every call here passes a
    // 16-byte address.
    return std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

// Checked first, so an all-zero first 12 bytes is private whatever IPv4 address follows.
bool IsPrivateIpv6(const std::uint8_t* b)
{
    // ::/96 holds the unspecified address, loopback and the IPv4-compatible forms.
    if (StartsWith(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) {
        return true;
    }
    // An IPv4 address inside: mapped, translated, NAT64's well-known prefix, 6to4.
    const bool mapped = StartsWith(b, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF});
    const bool translated = StartsWith(b, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0});
    const bool nat64 = StartsWith(b, {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0});
    if (mapped || translated || nat64) {
        // These forms carry the IPv4 address in the last four bytes.
        return IsPrivateIpv4(Ipv4At(b + 12));
    }
    if (StartsWith(b, {0x20, 0x02})) {
        // 6to4 carries it right after the two prefix bytes.
        return IsPrivateIpv4(Ipv4At(b + 2));
    }
    return StartsWith(b, {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01}) // local-use NAT64
           || (b[0] & 0xFE) == 0xFC                            // unique-local
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)          // link-local
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)          // site-local
           || b[0] == 0xFF;                                    // multicast
}

} // namespace

bool IsPrivateAddress(const sockaddr& address, socklen_t length)
{
    if (address.sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in peer{};
        // Copied into a properly typed local rather than read through a cast, after the length
        // check shows the bytes are there.
        std::memcpy(&peer, &address, sizeof peer);
        // ntohl gives the host-order number that the table's prefixes use.
        return IsPrivateIpv4(ntohl(peer.sin_addr.s_addr));
    }
    if (address.sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 peer{};
        std::memcpy(&peer, &address, sizeof peer);
        return IsPrivateIpv6(peer.sin6_addr.s6_addr);
    }
    // Unknown families and short lengths are treated as private, keeping PublicOnly connections
    // away from them.
    return true;
}

bool IsPrivateAddress(const ResolvedAddress& address)
{
    return IsPrivateAddress(reinterpret_cast<const sockaddr&>(address.address), address.length);
}

bool IsPrivateAddress(std::string_view numeric)
{
    // Copied because inet_pton needs a zero-terminated string.
    const std::string text(numeric);
    in_addr address4{};
    if (::inet_pton(AF_INET, text.c_str(), &address4) == 1) {
        return IsPrivateIpv4(ntohl(address4.s_addr));
    }
    in6_addr address6{};
    if (::inet_pton(AF_INET6, text.c_str(), &address6) == 1) {
        return IsPrivateIpv6(address6.s6_addr);
    }
    // Unlike the sockaddr overload, unparsable text counts as not private.
    return false;
}

} // namespace whois
