#pragma once

#include "http/HttpResponse.h"
#include "net/ConnectFailure.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace whois {

// Why a server gave no answer, or gave one that is not a record: the one vocabulary of
// failures, said in words by each front end from its table (FailureText.h).
enum class FailureReason {
    InvalidName,         // the server's name cannot be looked up at all
    NameNotFound,        // the name does not exist
    NoAddress,           // the name has no address
    ResolverFailed,      // the name lookup failed
    NameTimedOut,        // the name lookup took longer than its bound
    Refused,             // the connection was refused
    Unreachable,         // no route to the server
    ConnectTimedOut,     // no connection within the bound
    KnownUnresponsive,   // its addresses gave no connection earlier in this lookup
    ConnectReset,        // the connection was reset while it was being made
    PrivateAddress,      // the server is at a private address, where it may not be asked
    ClosedWithoutAnswer, // connected, then closed before sending a byte
    ResetWithoutAnswer,  // connected, then reset before sending a byte
    SilentWithoutAnswer, // connected, then sent nothing until the silence or deadline bound
    NoServerNamed,       // IANA knows no port-43 server for the query
    Limited,             // the server refuses queries for now (`wait` when it says how long)
    NoRdapService,       // RDAP only was asked for, and no RDAP server serves the query
    RdapTransport,       // an RDAP request brought no response (`http` says why)
    RdapStatus,          // an RDAP server answered with an error status (`status`, `words`)
    RdapNotRdap,         // an RDAP server's answer is not RDAP
};

// How an answer that arrived came to its end.
enum class AnswerEnd {
    Closed,   // the server closed the connection: the whole answer
    Silence,  // nothing more arrived for the silence bound
    SizeCap,  // the size bound was reached
    Deadline, // the connection was open for the whole-answer bound
    Reset,    // the connection was reset in mid-answer
};

// One server that gave no record, and why.
struct ServerFailure {
    ServerFailure() = default;
    ServerFailure(std::string failedServer, FailureReason why)
        : server(std::move(failedServer)), reason(why)
    {
    }

    std::string server; // a host name (for RDAP, the host of the URL asked)
    FailureReason reason = FailureReason::Refused;
    bool rdap = false;                        // an RDAP server's failure
    HttpFailure http = HttpFailure::None;     // RdapTransport
    long status = 0;                          // RdapStatus
    std::string words;                        // what the server said, on one line
    std::optional<std::chrono::seconds> wait; // Limited: the wait the server stated
    std::vector<std::string> addresses;       // the addresses that were tried, when known

    bool operator==(const ServerFailure&) const = default;
};

FailureReason FailureFromConnect(ConnectFailure failure);

} // namespace whois
