#pragma once

#include <functional>

namespace whois::test {

// Addresses of 203.0.113.0/24 (TEST-NET-3): public to IsPrivateAddress, and this machine's
// inside RunInPrivateNetwork, as 127.0.0.0/8 is everywhere.
inline constexpr char kPublicAddress1[] = "203.0.113.7";
inline constexpr char kPublicAddress2[] = "203.0.113.8";

// Runs `body` on a thread of its own inside a network namespace of its own, whose only
// interface is a loopback one that is up with 127.0.0.1, ::1 and 203.0.113.0/24: servers at
// "public" addresses, reached without any packet leaving the machine. Threads `body` starts
// are in the namespace too. False, with nothing run, where no namespace can be made (it needs
// CAP_SYS_ADMIN); the caller then skips.
bool RunInPrivateNetwork(const std::function<void()>& body);

} // namespace whois::test
