#pragma once

#include "http/HttpClient.h"
#include "lookup/Lookup.h"
#include "lookup/LookupBoxes.h"
#include "lookup/LookupObserver.h"
#include "lookup/LookupState.h"
#include "lookup/RdapData.h"
#include "lookup/RdapRoute.h"
#include "lookup/RouteCache.h"
#include "net/EventLoop.h"
#include "net/Resolver.h"
#include "net/TcpClient.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace whois {

struct LookupOptions {
    Lookup::Limits limits;
    std::chrono::milliseconds connectTimeout = TcpClient::kConnectTimeout;
    // Where routes found through IANA are remembered; empty: nowhere.
    std::string routeCacheFile;
    RdapOptions rdap;
    // The RDAP bootstrap data, fixed; when not given, the data in the user's cache
    // directory (or the program's own), refreshed from `rdapSource`.
    std::optional<RdapDirectory> rdapDirectory;
    std::string rdapSource = "https://data.iana.org/rdap/";
    // Connections are paced per server host, for many lookups at once.
    bool pace = false;
};

// What the lookups of one front end share: the HTTPS client, the RDAP data, the memory of
// routes that worked and, when asked for, the pacing of connections per server.
class LookupServices {
  public:
    LookupServices(EventLoop& loop, LookupOptions& options);
    LookupServices(const LookupServices&) = delete;
    LookupServices& operator=(const LookupServices&) = delete;

    HttpClient& Http() { return http_; }
    RdapData& Rdap() { return *rdapData_; }
    RouteCache& Routes() { return routes_; }
    ServerPacer* Pacer() { return pacer_.get(); }

  private:
    static std::unique_ptr<RdapData> MakeRdapData(HttpClient& http, LookupOptions& options);

    HttpClient http_;
    std::unique_ptr<RdapData> rdapData_;
    RouteCache routes_;
    std::unique_ptr<ServerPacer> pacer_;
};

// The core wired together for one lookup at a time: the whois client and the lookup over it,
// on services of its own or shared with other sessions. The front end supplies the event
// loop, the name resolver, its boxes and, if it wants progress, an observer; it binds its
// query command to RunQuery and its result box's content-changed event to StartFollowUp.
class LookupSession {
  public:
    using Options = LookupOptions;

    LookupSession(EventLoop& loop, Resolver& resolver, LookupState& state, LookupBoxes& boxes,
                  LookupObserver* observer, Options options);
    // A session on `shared` services, which outlive it.
    LookupSession(EventLoop& loop, LookupServices& shared, Resolver& resolver, LookupState& state,
                  LookupBoxes& boxes, LookupObserver* observer, const Options& options);
    LookupSession(const LookupSession&) = delete;
    LookupSession& operator=(const LookupSession&) = delete;

    void RunQuery() { lookup_.RunQuery(); }
    void StartFollowUp() { lookup_.StartFollowUp(); }
    bool InFlight() const { return lookup_.InFlight(); }

    // The bounds a session with `options` keeps, as failure lines name them.
    static FailureBounds BoundsOf(const Options& options);

    // The file the program keeps its routes in.
    static std::string DefaultRouteCacheFile();
    // What a program gets by default: routes remembered in the user's cache directory, RDAP
    // with the bootstrap data there, a User-Agent naming `program` and the version.
    static Options ProgramOptions(const std::string& program);

  private:
    std::unique_ptr<LookupServices> own_;
    LookupServices& services_;
    TcpClient client_;
    RdapRoute rdapRoute_;
    Lookup lookup_;
};

} // namespace whois
