#pragma once

#include "net/Resolver.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace whois {

// What the system's resolvers do around their lookups. IP literals, and names that resolved
// less than a minute ago, are answered at once, before Resolve returns; a name already being
// looked up (asked for ahead, or by another request) is not looked up again. How a name is
// looked up is the subclass's: it hands each result back to Finished, on the loop's thread.
class RememberingResolver : public Resolver {
  public:
    RememberingResolver(const RememberingResolver&) = delete;
    RememberingResolver& operator=(const RememberingResolver&) = delete;

    RequestId Resolve(const std::string& host, Callback done) final;
    void Cancel(RequestId id) final;
    void Prefetch(const std::string& host) final;

  protected:
    RememberingResolver() = default;
    ~RememberingResolver() override;

    // Starts looking `host` up as lookup `job`: any name, the empty one and one holding a zero
    // byte included. The result goes to Finished later, from the loop, never from this call.
    virtual void LookUp(RequestId job, const std::string& host) = 0;

    // Hands the results of finished lookups to every request waiting on them, in the order
    // the requests were made. A callback may destroy the resolver: then this returns false
    // and the caller must touch nothing of it.
    bool Finished(std::vector<std::pair<RequestId, ResolveResult>> results);

  private:
    std::optional<ResolveResult> RememberedFor(const std::string& host);
    void Begin(RequestId job, const std::string& host);

    // A request waiting for lookup `job`: its own, or one already running for its name.
    struct Pending {
        RequestId job;
        Callback done;
    };
    struct Remembered {
        ResolveResult result;
        std::chrono::steady_clock::time_point until;
    };
    std::map<RequestId, Pending> pending_;
    // The lookups running: by name, and the name of each.
    std::map<std::string, RequestId> inFlight_;
    std::map<RequestId, std::string> jobHosts_;
    // Names resolved lately, answered without a new lookup: a whois lookup asks the same few
    // servers again and again, and a follow-up should not wait for a lookup.
    std::map<std::string, Remembered> remembered_;
    RequestId nextId_ = 1;
    // Cleared by the destructor, so a callback may destroy the resolver it is called from.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A failed lookup's result.
ResolveResult ResolveFailure(ConnectFailure failure);

// Adds `address` to `result` when it is an IPv4 or IPv6 address that fits a ResolvedAddress;
// any other is skipped.
void AddAddress(ResolveResult& result, const sockaddr* address, std::size_t length);

} // namespace whois
