#include "net/RememberingResolver.h"

#include <cstring>

#include <netdb.h>
#include <sys/socket.h>

namespace whois {
namespace {

// How long a name that resolved is answered from memory. Short, as neither resolver passes
// on a time to live.
constexpr std::chrono::seconds kRememberFor{60};

// The host as an IPv4 or IPv6 literal in the forms getaddrinfo takes without a name server.
std::optional<ResolveResult> NumericHost(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) {
        return std::nullopt;
    }
    ResolveResult result;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        AddAddress(result, entry->ai_addr, entry->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return result;
}

bool LookableName(const std::string& host)
{
    return !host.empty() && host.find('\0') == std::string::npos;
}

} // namespace

ResolveResult ResolveFailure(ConnectFailure failure)
{
    ResolveResult result;
    result.failure = failure;
    return result;
}

void AddAddress(ResolveResult& result, const sockaddr* address, std::size_t length)
{
    if (address == nullptr || (address->sa_family != AF_INET && address->sa_family != AF_INET6) ||
        length > sizeof(sockaddr_storage)) {
        return;
    }
    ResolvedAddress added;
    std::memcpy(&added.address, address, length);
    added.length = static_cast<socklen_t>(length);
    result.addresses.push_back(added);
}

RememberingResolver::~RememberingResolver()
{
    *alive_ = false;
}

std::optional<ResolveResult> RememberingResolver::RememberedFor(const std::string& host)
{
    const auto found = remembered_.find(host);
    if (found == remembered_.end()) {
        return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= found->second.until) {
        remembered_.erase(found);
        return std::nullopt;
    }
    return found->second.result;
}

Resolver::RequestId RememberingResolver::Resolve(const std::string& host, Callback done)
{
    const RequestId id = nextId_++;
    if (LookableName(host)) {
        if (std::optional<ResolveResult> literal = NumericHost(host)) {
            done(std::move(*literal));
            return id;
        }
        if (std::optional<ResolveResult> known = RememberedFor(host)) {
            done(std::move(*known));
            return id;
        }
        // A name already being looked up (asked for ahead) is not looked up twice.
        if (const auto running = inFlight_.find(host); running != inFlight_.end()) {
            pending_.emplace(id, Pending{running->second, std::move(done)});
            return id;
        }
    }
    pending_.emplace(id, Pending{id, std::move(done)});
    Begin(id, host);
    return id;
}

void RememberingResolver::Prefetch(const std::string& host)
{
    if (!LookableName(host) || inFlight_.contains(host) || NumericHost(host) ||
        RememberedFor(host)) {
        return;
    }
    Begin(nextId_++, host);
}

void RememberingResolver::Begin(RequestId job, const std::string& host)
{
    if (LookableName(host)) {
        inFlight_[host] = job;
        jobHosts_[job] = host;
    }
    LookUp(job, host);
}

void RememberingResolver::Cancel(RequestId id)
{
    // The lookup itself goes on: its answer is remembered for the next request.
    pending_.erase(id);
}

bool RememberingResolver::Finished(std::vector<std::pair<RequestId, ResolveResult>> results)
{
    const std::shared_ptr<bool> alive = alive_;
    for (auto& [job, result] : results) {
        if (const auto host = jobHosts_.find(job); host != jobHosts_.end()) {
            if (const auto running = inFlight_.find(host->second);
                running != inFlight_.end() && running->second == job) {
                inFlight_.erase(running);
            }
            if (!result.addresses.empty()) {
                remembered_[host->second] =
                    Remembered{result, std::chrono::steady_clock::now() + kRememberFor};
            }
            jobHosts_.erase(host);
        }
        // Every request waiting on this lookup, in the order they were made. An earlier
        // callback may cancel a later request or destroy the resolver.
        std::vector<RequestId> waiting;
        for (const auto& [id, pending] : pending_) {
            if (pending.job == job) {
                waiting.push_back(id);
            }
        }
        for (const RequestId id : waiting) {
            const auto found = pending_.find(id);
            if (found == pending_.end()) {
                continue;
            }
            Callback done = std::move(found->second.done);
            pending_.erase(found);
            done(result);
            if (!*alive) {
                return false;
            }
        }
    }
    return true;
}

} // namespace whois
