#pragma once

#include "net/EventLoop.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace whois {

// A server's published limit: at most `queries` in any `per`.
struct RateLimit {
    int queries = 0;
    std::chrono::seconds per{};

    bool operator==(const RateLimit&) const = default;
};

// Paces connections per server host, so that many lookups at once keep each server's limits:
// at most a few connections at once to one host, no more starts than its published limits
// allow, and after a server has refused for a while, a pause of the wait it stated and from
// then on one connection at a time, spaced by at least that wait. Hosts are paced apart:
// nothing waits for another host's limit.
class ServerPacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Ticket = std::uint64_t;
    using LimitsFor = std::function<std::vector<RateLimit>(const std::string& host)>;

    static constexpr int kConnectionsPerHost = 2;
    // The pause after a refusal that states no wait.
    static constexpr std::chrono::seconds kDefaultPause{10};
    // The most a limit's window is stretched by, to keep clear of the server's own count.
    static constexpr std::chrono::seconds kLimitMargin{1};

    ServerPacer(EventLoop& loop, LimitsFor limits,
                std::function<Clock::time_point()> now = Clock::now);
    ~ServerPacer();
    ServerPacer(const ServerPacer&) = delete;
    ServerPacer& operator=(const ServerPacer&) = delete;

    // Runs `go` once a connection to `host` (lower case) may start: before Acquire returns
    // when the host is free, else later from the loop. The ticket is released or cancelled
    // by the caller when the connection has ended, or when it no longer wants one.
    Ticket Acquire(const std::string& host, std::function<void()> go);

    // The request of `ticket` left at `at`: the server counts it from then, which may be
    // later than the leave was given (the name looked up, the connection made).
    void Sent(Ticket ticket, Clock::time_point at);

    // The connection of `ticket` has ended. `refused` when the server refused for now, with
    // the wait it stated, if it stated one.
    void Release(Ticket ticket, bool refused = false,
                 std::optional<std::chrono::seconds> wait = std::nullopt);
    // Drops a ticket, waiting or granted, as if its connection ended without a word.
    void Cancel(Ticket ticket) { Release(ticket); }

    // Tickets granted and not yet released, and tickets waiting, over all hosts.
    std::size_t Active() const;
    std::size_t Waiting() const;

  private:
    struct Waiter {
        Ticket ticket;
        std::function<void()> go;
    };
    struct Host {
        std::vector<RateLimit> limits;
        // The latest starts, oldest first, as many as the largest limit counts: when each
        // request left, or its leave was given while it has not left yet.
        std::deque<std::pair<Clock::time_point, Ticket>> starts;
        std::deque<Waiter> waiting;
        std::vector<Ticket> granted;
        Clock::time_point pausedUntil{};
        Clock::duration spacing{}; // after a refusal: one at a time, this far apart
        std::optional<EventLoop::TimerId> timer;
    };

    // Starts what may start now; arms the host's timer for the earliest time more may.
    void Pump(const std::string& name);
    // When the next connection to `host` may start, as far as time goes; now or earlier when
    // time does not hold it back.
    Clock::time_point NextStart(const Host& host) const;
    int Concurrency(const Host& host) const;

    EventLoop& loop_;
    LimitsFor limitsFor_;
    std::function<Clock::time_point()> now_;
    std::map<std::string, Host> hosts_;
    std::map<Ticket, std::string> tickets_;
    Ticket next_ = 1;
    // Cleared by the destructor, so a `go` may destroy the pacer it is called from.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace whois
