/*
 * Runs c-ares lookups on the caller's event loop. The constructor sets up a channel whose
 * socket-state callback keeps one loop watch per library socket, and ArmTimer keeps one loop timer
 * for the library's next timeout. Socket readiness and that timer both go through Process, which
 * lets the library act and then hands results on through Deliver. Results gathered in finished_,
 * by QueryDone or by LookUp's early failures, reach RememberingResolver::Finished only from the
 * loop, never inside LookUp. closing_ makes the callbacks that ares_destroy fires during
 * destruction do nothing.
 */
#include "net/AresResolver.h"

#include <ares.h>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/time.h>

namespace whois {
namespace {

// The library's global state, set up once for the process and kept to its end.
bool LibraryReady()
{
    // A function-local static, so initialisation runs once even with several resolvers; if it
    // fails, channel_ stays null and every LookUp answers ResolverFailed.
    static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

ConnectFailure FailureFor(int status, bool asksNameServers)
{
    // Without name servers to ask, the library says it could not reach them when the hosts
    // file lacks the name.
    if (!asksNameServers && status == ARES_ECONNREFUSED) {
        return ConnectFailure::NameNotFound;
    }
    switch (status) {
    case ARES_ENOTFOUND:
    case ARES_EBADNAME:
        return ConnectFailure::NameNotFound;
    case ARES_ENODATA:
        return ConnectFailure::NoAddress;
    default:
        // This includes ARES_ECONNREFUSED when name servers are asked, and timeouts.
        return ConnectFailure::ResolverFailed;
    }
}

// A successful status whose nodes AddAddress rejects, or that has no nodes, still ends as
// NoAddress.
ResolveResult ResultOf(int status, const ares_addrinfo* found, bool asksNameServers)
{
    if (status != ARES_SUCCESS || found == nullptr) {
        return ResolveFailure(FailureFor(status, asksNameServers));
    }
    ResolveResult result;
    for (const ares_addrinfo_node* node = found->nodes; node != nullptr; node = node->ai_next) {
        AddAddress(result, node->ai_addr, node->ai_addrlen);
    }
    if (result.addresses.empty()) {
        result.failure = ConnectFailure::NoAddress;
    }
    return result;
}

} // namespace

// One name being looked up: handed to the library and back to QueryDone.
struct AresResolver::Query {
    // Needed because QueryDone is static and gets only this struct back.
    AresResolver* resolver;
    RequestId job;
};

AresResolver::AresResolver(EventLoop& loop) : AresResolver(loop, Settings{}) {}

AresResolver::AresResolver(EventLoop& loop, const Settings& settings) : loop_(loop)
{
    if (!LibraryReady()) {
        return;
    }
    // Zeroed, as the library reads only the fields whose bit is set in mask.
    ares_options options{};
    int mask = ARES_OPT_SOCK_STATE_CB;
    // The library keeps `this`, so the resolver must stay where it is; copying is deleted in the
    // base.
    options.sock_state_cb = &AresResolver::SocketStateChanged;
    options.sock_state_cb_data = this;
    // A writable copy, as options.lookups is a non-const char pointer.
    std::string order = settings.order;
    if (!order.empty()) {
        options.lookups = order.data();
        mask |= ARES_OPT_LOOKUPS;
    }
    if (settings.timeout.count() > 0) {
        options.timeout = static_cast<int>(settings.timeout.count());
        mask |= ARES_OPT_TIMEOUTMS;
    }
    if (settings.tries > 0) {
        options.tries = settings.tries;
        mask |= ARES_OPT_TRIES;
    }
    // A null channel_ is how the resolver marks itself unusable; LookUp then fails every name.
    if (ares_init_options(&channel_, &options, mask) != ARES_SUCCESS) {
        channel_ = nullptr;
        return;
    }
    // A bad server list destroys the channel rather than falling back to the system's servers.
    if (!settings.servers.empty() &&
        ares_set_servers_ports_csv(channel_, settings.servers.c_str()) != ARES_SUCCESS) {
        ares_destroy(channel_);
        channel_ = nullptr;
        return;
    }
    if (settings.hostsFromEnvironment) {
        hintFlags_ |= ARES_AI_ENVHOSTS;
    }
    // The order in force: the one given, or the system's.
    ares_options saved{};
    int savedMask = 0;
    // Read back so the system's order counts when none was given. With order "f", 'b' is absent,
    // asksNameServers_ is false and ARES_ECONNREFUSED maps to NameNotFound; with "fb" it stays
    // true.
    if (ares_save_options(channel_, &saved, &savedMask) == ARES_SUCCESS) {
        asksNameServers_ = (savedMask & ARES_OPT_LOOKUPS) == 0 || saved.lookups == nullptr ||
                           std::strchr(saved.lookups, 'b') != nullptr;
        ares_destroy_options(&saved);
    }
}

AresResolver::~AresResolver()
{
    // Every query still running ends here, through QueryDone, which drops it.
    closing_ = true;
    if (channel_ != nullptr) {
        // Set before this call, closing_ keeps QueryDone from queueing results and
        // SocketStateChanged from adding watches while pending queries end here.
        ares_destroy(channel_);
    }
    // Every watch and timer is removed, so the loop never calls into the destroyed resolver;
    // results still in finished_ are dropped.
    for (const auto& [fd, watch] : watches_) {
        loop_.Unwatch(watch);
    }
    if (timer_) {
        loop_.CancelTimer(*timer_);
    }
    if (delivery_) {
        loop_.CancelTimer(*delivery_);
    }
}

void AresResolver::LookUp(RequestId job, const std::string& host)
{
    if (channel_ == nullptr) {
        finished_.emplace_back(job, ResolveFailure(ConnectFailure::ResolverFailed));
    } else if (host.empty() || host.find('\0') != std::string::npos) {
        finished_.emplace_back(job, ResolveFailure(ConnectFailure::NameNotFound));
    } else {
        ares_addrinfo_hints hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = hintFlags_;
        // A name in the hosts file is answered within this call; it is handed out from the
        // loop all the same.
        ares_getaddrinfo(channel_, host.c_str(), nullptr, &hints, &AresResolver::QueryDone,
                         new Query{this, job});
        ArmTimer();
    }
    // Reached in every branch, so a result queued during this call, including one QueryDone gave
    // at once, goes out on a later loop turn.
    DeliverLater();
}

void AresResolver::QueryDone(void* arg, int status, int /*timeouts*/, ares_addrinfo* found)
{
    const std::unique_ptr<Query> query(static_cast<Query*>(arg));
    AresResolver& resolver = *query->resolver;
    if (!resolver.closing_) {
        resolver.finished_.emplace_back(query->job,
                                        ResultOf(status, found, resolver.asksNameServers_));
    }
    // Freed only after ResultOf has copied the addresses out.
    if (found != nullptr) {
        ares_freeaddrinfo(found);
    }
}

void AresResolver::SocketStateChanged(void* data, int fd, int readable, int writable)
{
    auto& resolver = *static_cast<AresResolver*>(data);
    if (resolver.closing_) {
        return;
    }
    // Any earlier watch on fd is dropped first; the new one carries the library's current
    // interest.
    if (const auto watched = resolver.watches_.find(fd); watched != resolver.watches_.end()) {
        resolver.loop_.Unwatch(watched->second);
        resolver.watches_.erase(watched);
    }
    const unsigned interest =
        (readable != 0 ? EventLoop::kReadable : 0u) | (writable != 0 ? EventLoop::kWritable : 0u);
    if (interest == 0) {
        // No interest means the library no longer needs this socket, so it stays unwatched.
        return;
    }
    // Capturing the resolver by reference holds because the destructor unwatches every fd.
    resolver.watches_[fd] = resolver.loop_.Watch(fd, interest, [&resolver, fd](unsigned ready) {
        resolver.Process((ready & EventLoop::kReadable) != 0 ? fd : ARES_SOCKET_BAD,
                         (ready & EventLoop::kWritable) != 0 ? fd : ARES_SOCKET_BAD);
    });
}

void AresResolver::Process(int readFd, int writeFd)
{
    // With both sockets ARES_SOCKET_BAD this only runs the library's timeouts.
    ares_process_fd(channel_, readFd, writeFd);
    ArmTimer();
    // Last, because a callback reached through Finished may destroy the resolver.
    Deliver();
}

// The library's next timeout (a try to resend, a server to give up on) runs on the loop.
void AresResolver::ArmTimer()
{
    // At most one timer: the old one is cancelled, as the library's next deadline may have moved.
    if (timer_) {
        loop_.CancelTimer(*timer_);
        timer_.reset();
    }
    timeval wait{};
    // A null return means no query is pending, so no timer is needed.
    if (ares_timeout(channel_, nullptr, &wait) == nullptr) {
        return;
    }
    // Microseconds round up so the timer never fires early: tv_sec 1, tv_usec 1500 gives 1000 + 2
    // = 1002 ms.
    const auto delay = std::chrono::milliseconds(wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000);
    timer_ = loop_.StartTimer(delay, [this] {
        // Cleared first, so the ArmTimer inside Process does not cancel a timer that has already
        // fired.
        timer_.reset();
        Process(ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    });
}

void AresResolver::DeliverLater()
{
    // One pending zero-delay timer serves everything queued until it runs.
    if (finished_.empty() || delivery_) {
        return;
    }
    delivery_ = loop_.StartTimer(std::chrono::milliseconds{0}, [this] {
        delivery_.reset();
        Deliver();
    });
}

void AresResolver::Deliver()
{
    if (finished_.empty()) {
        return;
    }
    // Results handed out now make the pending delivery timer needless.
    if (delivery_) {
        loop_.CancelTimer(*delivery_);
        delivery_.reset();
    }
    // finished_ is emptied before any callback runs, so results queued by those callbacks are
    // neither lost nor handed out twice.
    Finished(std::exchange(finished_, {}));
}

} // namespace whois
