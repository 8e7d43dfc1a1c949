/*
 * Grants connections per host in the order they were asked for. Acquire queues a waiter under a
 * new ticket. Pump starts waiters while the host has fewer granted than its concurrency and
 * NextStart is not in the future; otherwise it arms one loop timer that pumps again. Sent moves a
 * start to when its request really left. Release frees the slot and, after a refusal, widens the
 * host's pause and spacing. Host entries are never removed, so each host's limits are fetched
 * once.
 */
#include "lookup/ServerPacer.h"

#include <algorithm>

namespace whois {

ServerPacer::ServerPacer(EventLoop& loop, LimitsFor limits, std::function<Clock::time_point()> now)
    : loop_(loop), limitsFor_(std::move(limits)), now_(std::move(now))
{
}

// Pending timers capture `this`, so they are cancelled; clearing `alive_` stops a Pump whose `go`
// destroyed the pacer.
ServerPacer::~ServerPacer()
{
    *alive_ = false;
    for (auto& [name, host] : hosts_) {
        if (host.timer) {
            loop_.CancelTimer(*host.timer);
        }
    }
}

ServerPacer::Ticket ServerPacer::Acquire(const std::string& host, std::function<void()> go)
{
    auto [entry, added] = hosts_.try_emplace(host);
    if (added && limitsFor_) {
        entry->second.limits = limitsFor_(host);
    }
    const Ticket ticket = next_++;
    tickets_[ticket] = host;
    entry->second.waiting.push_back(Waiter{ticket, std::move(go)});
    // `go` may run here, before the ticket has been returned to the caller.
    Pump(host);
    return ticket;
}

void ServerPacer::Sent(Ticket ticket, Clock::time_point at)
{
    const auto found = tickets_.find(ticket);
    if (found == tickets_.end()) {
        return;
    }
    auto& starts = hosts_[found->second].starts;
    const auto entry = std::find_if(starts.begin(), starts.end(),
                                    [ticket](const auto& start) { return start.second == ticket; });
    // A start only ever moves later. A ticket trimmed out of `starts` is ignored.
    if (entry == starts.end() || at <= entry->first) {
        return;
    }
    // Kept in order of time: the start moves on past those that came before `at`.
    starts.erase(entry);
    const auto later = std::upper_bound(
        starts.begin(), starts.end(), at,
        [](Clock::time_point time, const auto& start) { return time < start.first; });
    starts.emplace(later, at, ticket);
}

void ServerPacer::Release(Ticket ticket, bool refused, std::optional<std::chrono::seconds> wait)
{
    const auto found = tickets_.find(ticket);
    if (found == tickets_.end()) {
        return;
    }
    const std::string name = found->second;
    tickets_.erase(found);
    Host& host = hosts_[name];
    // The ticket may still be waiting or already granted, so both lists are cleaned. Its start
    // stays in `starts` and keeps counting against the limits.
    std::erase_if(host.waiting, [ticket](const Waiter& waiter) { return waiter.ticket == ticket; });
    std::erase(host.granted, ticket);
    if (refused) {
        // The server counts differently than its published limits say, or publishes none:
        // it is left alone for the wait it stated, then asked one at a time, that far apart.
        const Clock::duration pause = wait.value_or(kDefaultPause);
        // Stated wait 30 s: paused until now + 30 s, spacing 30 s, concurrency 1. Both values only
        // grow.
        host.pausedUntil = std::max(host.pausedUntil, now_() + pause);
        host.spacing = std::max(host.spacing, pause);
    }
    Pump(name);
}

std::size_t ServerPacer::Active() const
{
    std::size_t active = 0;
    for (const auto& [name, host] : hosts_) {
        active += host.granted.size();
    }
    return active;
}

std::size_t ServerPacer::Waiting() const
{
    std::size_t waiting = 0;
    for (const auto& [name, host] : hosts_) {
        waiting += host.waiting.size();
    }
    return waiting;
}

int ServerPacer::Concurrency(const Host& host) const
{
    return host.spacing > Clock::duration::zero() ? 1 : kConnectionsPerHost;
}

ServerPacer::Clock::time_point ServerPacer::NextStart(const Host& host) const
{
    Clock::time_point next = host.pausedUntil;
    if (!host.starts.empty()) {
        next = std::max(next, host.starts.back().first + host.spacing);
    }
    for (const RateLimit& limit : host.limits) {
        // A limit of zero or fewer queries counts as one.
        const auto count = static_cast<std::size_t>(std::max(limit.queries, 1));
        if (host.starts.size() >= count) {
            // The start `count` back must leave the window before another may come; a tenth
            // more, as the server counts queries when it takes them in, which lags behind
            // their arrival by as much as the server is busy.
            const Clock::duration margin =
                std::min<Clock::duration>(Clock::duration(limit.per) / 10, kLimitMargin);
            // Limit 3 per 60 s, starts at 0, 10 and 20 s: the start three back is at 0, the margin
            // is min(6 s, 1 s), so the next start is at 61 s.
            next =
                std::max(next, host.starts[host.starts.size() - count].first + limit.per + margin);
        }
    }
    return next;
}

void ServerPacer::Pump(const std::string& name)
{
    // This copy keeps the flag readable after `go` destroys the pacer.
    const std::shared_ptr<bool> alive = alive_;
    for (;;) {
        const auto found = hosts_.find(name);
        if (found == hosts_.end()) {
            return;
        }
        Host& host = found->second;
        if (host.waiting.empty() || static_cast<int>(host.granted.size()) >= Concurrency(host)) {
            return;
        }
        const Clock::time_point now = now_();
        const Clock::time_point next = NextStart(host);
        if (next > now) {
            if (!host.timer) {
                // The delay is rounded up so the timer never fires before `next` and finds nothing
                // to start.
                const auto delay = std::chrono::ceil<std::chrono::milliseconds>(next - now);
                host.timer = loop_.StartTimer(delay, [this, name] {
                    // The timer is cleared before pumping, so Pump may arm a new one.
                    hosts_[name].timer.reset();
                    Pump(name);
                });
            }
            return;
        }
        Waiter waiter = std::move(host.waiting.front());
        host.waiting.pop_front();
        host.granted.push_back(waiter.ticket);
        host.starts.emplace_back(now, waiter.ticket);
        // NextStart looks back at most the largest count and uses the last start for spacing, so
        // older starts can go.
        std::size_t keep = 1;
        for (const RateLimit& limit : host.limits) {
            keep = std::max(keep, static_cast<std::size_t>(std::max(limit.queries, 1)));
        }
        while (host.starts.size() > keep) {
            host.starts.pop_front();
        }
        waiter.go();
        if (!*alive) {
            return;
        }
    }
}

} // namespace whois
