#pragma once

#include "net/EventLoop.h"
#include "net/RememberingResolver.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ares_channeldata;
struct ares_addrinfo;

namespace whois {

// Resolves names on the caller's event loop with c-ares: the hosts file, then the name
// servers of resolv.conf, in the order nsswitch.conf gives them. No thread is started, so a
// short-lived program neither waits for one to take a name nor stops one as it exits. Results
// come back on the loop, never from within Resolve.
class AresResolver : public RememberingResolver {
  public:
    // Where names are looked up, for tests; the system's configuration where left empty.
    struct Settings {
        std::string servers; // "127.0.0.1:5353,[::1]:5353"
        std::string order;   // "fb": the hosts file, then the name servers
        // A hosts file named by $CARES_HOSTS is read instead of the system's.
        bool hostsFromEnvironment = false;
        std::chrono::milliseconds timeout{0}; // per try; the library's own when zero
        int tries = 0;
    };

    explicit AresResolver(EventLoop& loop);
    AresResolver(EventLoop& loop, const Settings& settings);
    ~AresResolver() override;

  private:
    struct Query;

    void LookUp(RequestId job, const std::string& host) override;
    static void SocketStateChanged(void* data, int fd, int readable, int writable);
    static void QueryDone(void* arg, int status, int timeouts, ares_addrinfo* found);
    // Lets the library act on `fd` (or only on its timeouts), then hands out what finished.
    void Process(int readFd, int writeFd);
    void ArmTimer();
    void DeliverLater();
    void Deliver();

    EventLoop& loop_;
    ares_channeldata* channel_ = nullptr;
    int hintFlags_ = 0;
    // Whether names missing from the hosts file go to name servers.
    bool asksNameServers_ = true;
    std::map<int, EventLoop::WatchId> watches_;
    std::optional<EventLoop::TimerId> timer_;
    std::optional<EventLoop::TimerId> delivery_;
    std::vector<std::pair<RequestId, ResolveResult>> finished_;
    bool closing_ = false;
};

} // namespace whois
