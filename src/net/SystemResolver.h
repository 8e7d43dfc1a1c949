#pragma once

#include "net/EventLoop.h"
#include "net/RememberingResolver.h"

#include <functional>
#include <memory>
#include <string>

namespace whois {

// Resolves through the system's resolver (getaddrinfo, IPv6 and IPv4). Names are looked up on
// worker threads, never more than one at a time on a thread, so a slow or dead name server
// never holds up the caller or another name; results are handed back on the event loop's
// thread. A worker waits a while for the next name before its thread ends.
class SystemResolver : public RememberingResolver {
  public:
    // The blocking lookup run on the worker thread.
    using LookUpFunction = std::function<ResolveResult(const std::string&)>;

    explicit SystemResolver(EventLoop& loop);
    // For tests: `lookUp` replaces getaddrinfo. It runs on worker threads, possibly after the
    // resolver is gone, so it must own whatever it uses.
    SystemResolver(EventLoop& loop, LookUpFunction lookUp);
    ~SystemResolver() override;

    // The blocking getaddrinfo lookup itself; never fails otherwise than by its result.
    static ResolveResult BlockingLookUp(const std::string& host);

  private:
    struct Shared;

    void LookUp(RequestId job, const std::string& host) override;
    void Deliver();
    // Starts a worker thread; false when the system has no thread to give.
    bool StartWorker();

    EventLoop& loop_;
    std::shared_ptr<Shared> shared_;
    EventLoop::WatchId watch_ = 0;
};

} // namespace whois
