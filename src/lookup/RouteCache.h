#pragma once

#include "lookup/Route.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace whois {

// Remembers, per top-level domain, the route that answered: the port-43 server found when
// the directory had none, or RDAP first when the registry's port-43 server was too slow to
// connect, so the next lookup goes straight there. Kept in one small file for a day; several
// copies of the program may share it, and take turns (a lock file beside it, "<file>.lock")
// to change it. A file that cannot be read, written or locked only makes the cache forget:
// lookups never fail because of it.
class RouteCache {
  public:
    using Clock = std::chrono::system_clock;
    static constexpr std::chrono::hours kLifetime{24};

    // `file` empty: a cache that remembers nothing. `now` is the clock, for tests.
    explicit RouteCache(std::string file, std::function<Clock::time_point()> now = Clock::now);

    // The route remembered for `tld` (lower case, A-label) less than a day ago.
    std::optional<RememberedRoute> RouteFor(const std::string& tld) const;
    void Remember(const std::string& tld, const RememberedRoute& route);
    void Forget(const std::string& tld);

    // "<name>" in the program's cache directory; empty when there is none.
    static std::string DefaultFile(const std::string& name);

  private:
    void Update(const std::string& tld, const RememberedRoute* route);

    std::string file_;
    std::function<Clock::time_point()> now_;
};

} // namespace whois
