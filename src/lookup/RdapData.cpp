/*
 * Holds the RDAP bootstrap directory and refreshes it per registry. The directory is parsed from
 * load_ on the first call to Directory(). With a cache and an HTTP client, Refresh starts at most
 * one fetch per registry and queues callbacks in waiting_. Fetched stores the file, swaps it into
 * the directory and then runs the callbacks. The destructor cancels fetches still in flight.
 */
#include "lookup/RdapData.h"

namespace whois {

RdapData::RdapData(RdapDirectory directory) : directory_(std::move(directory)) {}

RdapData::RdapData(std::function<RdapDirectory()> load) : load_(std::move(load)) {}

RdapData::RdapData(RdapBootstrapCache cache, HttpClient& http, RdapOptions options,
                   std::string sourceBase,
                   std::function<std::chrono::system_clock::time_point()> now)
    : cache_(std::move(cache)), http_(&http), options_(std::move(options)),
      sourceBase_(std::move(sourceBase)), now_(std::move(now))
{
    // The lambda holds this. Copying is deleted and no move is declared, so the pointer stays this
    // object's.
    load_ = [this] { return cache_->LoadDirectory(); };
}

const RdapDirectory& RdapData::Directory() const
{
    if (!directory_) {
        directory_.emplace(load_());
    }
    return *directory_;
}

RdapData::~RdapData()
{
    if (http_ != nullptr) {
        for (const auto& [registry, request] : fetches_) {
            http_->Cancel(request);
        }
    }
}

void RdapData::Refresh(RdapRegistry registry, std::function<void()> then)
{
    const bool fetching = fetches_.count(registry) != 0;
    // With no cache or client, or when nothing is due and no fetch is running, `then` runs before
    // Refresh returns.
    if (!fetching && (!cache_ || http_ == nullptr || !cache_->RefreshDue(registry, now_()))) {
        if (then) {
            then();
        }
        return;
    }
    if (then) {
        waiting_[registry].push_back(std::move(then));
    }
    // A later call during a fetch only queues its callback, so one fetch serves all waiters.
    if (fetching) {
        return;
    }
    HttpRequest request =
        MakeHttpRequest(options_, sourceBase_ + std::string(RdapRegistryName(registry)) + ".json",
                        "application/json");
    fetches_[registry] = http_->Get(std::move(request), [this, registry](HttpResponse response) {
        // The entry is erased before Fetched, so Refreshing is false inside the callbacks and they
        // can start a new Refresh.
        fetches_.erase(registry);
        Fetched(registry, response);
    });
}

void RdapData::Fetched(RdapRegistry registry, const HttpResponse& response)
{
    // A file the cache refuses (see StoreRefreshed) counts as a failed fetch: the one in use
    // stays, and the fetch is tried again later.
    const bool taken = response.failure == HttpFailure::None && response.status == 200 &&
                       cache_->StoreRefreshed(registry, response.body, now_()).written;
    if (taken) {
        // Directory() forces the lazy load first, so Replace acts on loaded data rather than an
        // empty optional.
        Directory();
        directory_->Replace(cache_->LoadCached(registry));
        cache_->NoteRefreshed(registry, now_());
    } else {
        cache_->NoteRefreshFailed(registry, now_());
    }
    // The callbacks are moved out before they run, so a callback that calls Refresh for the same
    // registry starts a new list.
    std::vector<std::function<void()>> waiting = std::move(waiting_[registry]);
    waiting_.erase(registry);
    for (auto& then : waiting) {
        then();
    }
}

} // namespace whois
