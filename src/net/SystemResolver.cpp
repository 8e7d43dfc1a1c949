#include "net/SystemResolver.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <netdb.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace whois {

// The stack of a worker thread: getaddrinfo and the name service modules need a few tens of
// kilobytes at most.
constexpr std::size_t kWorkerStackBytes = 512 * 1024;

// How long an idle worker waits for another name before its thread ends.
constexpr std::chrono::milliseconds kWorkerIdle{30'000};

// What the resolver and its worker threads share. A worker outlives the resolver when it is
// still blocked in a lookup, so it holds this, never the resolver; once `closed` is set
// (under the lock) it only drops its result.
struct SystemResolver::Shared {
    std::mutex mutex;
    std::condition_variable work;
    bool closed = false;
    int eventFd = -1;
    LookUpFunction lookUp;
    std::deque<std::pair<RequestId, std::string>> jobs; // names no worker has taken yet
    std::size_t idle = 0;                               // workers waiting for a name
    std::vector<std::pair<RequestId, ResolveResult>> finished;

    // Queues a result and wakes the loop; nothing happens once the resolver has gone.
    void Finish(RequestId id, ResolveResult result)
    {
        const std::lock_guard lock(mutex);
        FinishLocked(id, std::move(result));
    }

    void FinishLocked(RequestId id, ResolveResult result)
    {
        if (closed) {
            return;
        }
        finished.emplace_back(id, std::move(result));
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(eventFd, &one, sizeof one);
    }

    // One worker: looks up the names queued, one at a time, until none has come for a while
    // or the resolver has gone.
    static void Work(const std::shared_ptr<Shared>& shared);
};

void SystemResolver::Shared::Work(const std::shared_ptr<Shared>& shared)
{
    std::unique_lock lock(shared->mutex);
    while (true) {
        ++shared->idle;
        const bool woken = shared->work.wait_for(
            lock, kWorkerIdle, [&shared] { return shared->closed || !shared->jobs.empty(); });
        --shared->idle;
        if (!woken || shared->closed || shared->jobs.empty()) {
            return;
        }
        auto [id, host] = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        lock.unlock();
        ResolveResult result = shared->lookUp(host);
        lock.lock();
        shared->FinishLocked(id, std::move(result));
    }
}

SystemResolver::SystemResolver(EventLoop& loop)
    : SystemResolver(loop, &SystemResolver::BlockingLookUp)
{
}

SystemResolver::SystemResolver(EventLoop& loop, LookUpFunction lookUp)
    : loop_(loop), shared_(std::make_shared<Shared>())
{
    shared_->lookUp = std::move(lookUp);
    shared_->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared_->eventFd >= 0) {
        watch_ = loop_.WatchReadable(shared_->eventFd, [this] { Deliver(); });
    }
}

bool SystemResolver::StartWorker()
{
    // A lookup needs little stack; a small one is quicker to set up and to give back when
    // the thread ends, which a short-lived program waits for as it exits.
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return false;
    }
    ::pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* start = new std::shared_ptr<Shared>(shared_);
    pthread_t thread{};
    const int created = ::pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            const std::unique_ptr<std::shared_ptr<Shared>> shared(
                static_cast<std::shared_ptr<Shared>*>(argument));
            Shared::Work(*shared);
            return nullptr;
        },
        start);
    ::pthread_attr_destroy(&attributes);
    if (created != 0) {
        delete start;
        return false;
    }
    return true;
}

SystemResolver::~SystemResolver()
{
    loop_.Unwatch(watch_);
    const std::lock_guard lock(shared_->mutex);
    shared_->closed = true;
    shared_->jobs.clear();
    shared_->work.notify_all();
    if (shared_->eventFd >= 0) {
        ::close(shared_->eventFd);
    }
}

void SystemResolver::LookUp(RequestId job, const std::string& host)
{
    // A name waits for no other: without an idle worker for it, a new one starts, so a name
    // server that never answers holds up only the names already given to it.
    const std::lock_guard lock(shared_->mutex);
    if (shared_->eventFd < 0) {
        shared_->FinishLocked(job, ResolveFailure(ConnectFailure::ResolverFailed));
        return;
    }
    if (host.empty() || host.find('\0') != std::string::npos) {
        shared_->FinishLocked(job, ResolveFailure(ConnectFailure::NameNotFound));
        return;
    }
    shared_->jobs.emplace_back(job, host);
    if (shared_->idle >= shared_->jobs.size()) {
        shared_->work.notify_one();
    } else if (!StartWorker()) {
        shared_->jobs.pop_back();
        shared_->FinishLocked(job, ResolveFailure(ConnectFailure::ResolverFailed));
    }
}

void SystemResolver::Deliver()
{
    std::vector<std::pair<RequestId, ResolveResult>> finished;
    {
        const std::lock_guard lock(shared_->mutex);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(shared_->eventFd, &count, sizeof count);
        finished.swap(shared_->finished);
    }
    Finished(std::move(finished));
}

ResolveResult SystemResolver::BlockingLookUp(const std::string& host)
{
    if (host.empty() || host.find('\0') != std::string::npos) {
        return ResolveFailure(ConnectFailure::NameNotFound);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    switch (status) {
    case 0:
        break;
    case EAI_NONAME:
        return ResolveFailure(ConnectFailure::NameNotFound);
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return ResolveFailure(ConnectFailure::NoAddress);
    default:
        return ResolveFailure(ConnectFailure::ResolverFailed);
    }
    ResolveResult result;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        AddAddress(result, entry->ai_addr, entry->ai_addrlen);
    }
    ::freeaddrinfo(found);
    if (result.addresses.empty()) {
        result.failure = ConnectFailure::NoAddress;
    }
    return result;
}

} // namespace whois
