#pragma once

namespace whois {

// Why a connection could not be made, for the user to read. The first four come from the
// name lookup, the rest from the connection attempts.
enum class ConnectFailure {
    InvalidTarget,     // empty host, a zero byte in it, or a port outside 1..65535
    NameNotFound,      // the name does not exist
    NoAddress,         // the name exists but has no IPv4 or IPv6 address
    ResolverFailed,    // the name lookup failed (no name server answered, or it said so)
    NameTimedOut,      // the name lookup did not end within the time allowed
    Refused,           // every address refused the connection
    Unreachable,       // no route to any address
    TimedOut,          // no connection within the time allowed once the name was known
    KnownUnresponsive, // every address already gave no connection within the time allowed
    Reset,             // the connection was reset while it was being made
    PrivateAddress,    // every address is private, and the connection may not go there
};

// How a connection that was made came to its end.
enum class CloseKind {
    Closed, // the peer closed it (end of stream)
    Reset,  // the peer reset it, or another socket error ended it
};

} // namespace whois
