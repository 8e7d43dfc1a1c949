#pragma once

#include "lookup/Lookup.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace whois {

// One answer that arrived over port 43, read.
struct Lookup::Answer {
    std::string server;
    std::string text; // decoded to UTF-8
    Text decoded;     // the same in code page 936, for the referral rules
    AnswerEnd end = AnswerEnd::Closed;
};

// The port-43 exchange in flight.
struct Lookup::Exchange {
    std::string server;
    std::string host; // the server's name as looked up (A-labels); empty when it has none
    RouteStep step = RouteStep::Directory;
    std::string request; // the line sent, without its line end
    std::string answer;  // the bytes so far
    bool connected = false;
    bool patience = false;                     // RDAP races it if it does not connect in time
    std::optional<ServerPacer::Ticket> ticket; // the pacer's leave to connect, asked or held
    bool connecting = false;                   // the leave was given
    std::chrono::steady_clock::time_point startedAt;
    std::string address;           // the address connected to
    bool peerPrivate = false;      // that address is loopback, private or link-local
    bool referralLookedUp = false; // the name it refers to is being resolved ahead
    std::size_t linesRead = 0;     // the answer's bytes looked through for that name
};

// Everything that belongs to one query, made new by each query command, so nothing of an
// earlier query can reach a later one.
struct Lookup::Query {
    explicit Query(RouteStart start) : route(std::move(start)) {}

    std::uint64_t serial = 0;
    std::string request; // what is asked for, before any server's decoration
    QueryKind kind = QueryKind::Keyword;
    std::string tld; // the query's top-level label, for the remembered routes
    Route route;

    std::optional<Exchange> exchange;
    std::optional<EventLoop::TimerId> idleTimer;
    std::optional<EventLoop::TimerId> deadlineTimer;
    std::optional<EventLoop::TimerId> patienceTimer;
    std::chrono::steady_clock::time_point lastDataAt;
    // Addresses that gave no connection within the bound, not waited for again.
    std::vector<std::string> unresponsive;

    std::optional<EventLoop::TimerId> refreshTimer;
    bool refreshWaited = false;
    std::chrono::steady_clock::time_point rdapStartedAt;

    std::optional<Answer> arrived;        // the port-43 answer the route is deciding on
    std::optional<Answer> held;           // kept back while RDAP is asked in its place
    std::optional<RdapResult> rdapAnswer; // the RDAP answer the route is deciding on
    std::vector<ServerFailure> failures;
    std::string lastTried; // the last server that was asked
    // The last server that answered is at a private address: the servers it names may be too.
    bool answeredFromPrivate = false;

    // What the boxes show, and what they showed when the latest follow-up started.
    struct Shown {
        Protocol protocol = Protocol::Port43;
        std::string server;
        std::string answer; // as decoded, without lines of the lookup's own
        std::string json;
        AnswerEnd end = AnswerEnd::Closed;
        std::string text; // the result box
    };
    Shown shown;
    Shown previous;
    std::optional<ServerFailure> note;

    void Show(Protocol protocol, const std::string& server, const std::string& answer,
              const std::string& json, AnswerEnd end)
    {
        shown = Shown{protocol, server, answer, json, end, {}};
    }

    // The step of the RDAP request in flight or last made.
    RouteStep RdapStep() const
    {
        const std::vector<RouteStep>& path = route.Path();
        for (auto step = path.rbegin(); step != path.rend(); ++step) {
            if (IsRdapStep(*step)) {
                return *step;
            }
        }
        return RouteStep::RdapFirst;
    }

    std::optional<ServerFailure> LastFailureOf(const std::string& server,
                                               FailureReason reason) const
    {
        for (auto failure = failures.rbegin(); failure != failures.rend(); ++failure) {
            if (failure->server == server && failure->reason == reason) {
                return *failure;
            }
        }
        return std::nullopt;
    }

    void CancelExchangeTimers(EventLoop& loop)
    {
        for (std::optional<EventLoop::TimerId>* timer :
             {&idleTimer, &deadlineTimer, &patienceTimer}) {
            if (*timer) {
                loop.CancelTimer(**timer);
                timer->reset();
            }
        }
    }

    void CancelRdapWait(EventLoop& loop)
    {
        if (refreshTimer) {
            loop.CancelTimer(*refreshTimer);
            refreshTimer.reset();
        }
    }

    void CancelTimers(EventLoop& loop)
    {
        CancelExchangeTimers(loop);
        CancelRdapWait(loop);
    }
};

} // namespace whois
