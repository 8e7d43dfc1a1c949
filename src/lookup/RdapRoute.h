#pragma once

#include "http/HttpClient.h"
#include "lookup/LookupFailure.h"
#include "lookup/ServerPacer.h"
#include "naming/WhoisQuery.h"
#include "net/EventLoop.h"
#include "rdap/RdapDirectory.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace whois {

struct RdapOptions {
    std::string caFile; // empty: the system's trust store
    std::string userAgent = "whois-desktop";
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{20'000};
    // An answer of 429 is asked again once, after its Retry-After but at most this long.
    std::chrono::milliseconds longestRetryWait{10'000};
    std::size_t maxAnswerBytes = std::size_t{4} << 20;
};

// What an RDAP attempt came to.
struct RdapResult {
    enum class Kind {
        Record,  // a record to show
        NoMatch, // the registry's word that there is none (404), to show
        Failed,  // nothing to show
    };
    Kind kind = Kind::Failed;
    std::string host; // the server whose answer is shown, or the one that failed
    std::string url;  // the URL of that answer
    std::string json; // that answer as received
    std::string text; // Record, NoMatch: the answer as whois-style text (UTF-8)
    // A registrar's record: the registry's answer it was linked from, and its host.
    std::string registryJson;
    std::string registryHost;
    // Failed: why. Record: why the registrar's record is missing under the registry's.
    std::optional<ServerFailure> failure;
};

// Asks RDAP for the record of a domain, an IP address or an AS number: the registry's server
// that the bootstrap data names, then, in one hop, the registrar's server that the registry's
// answer links to. Over HTTPS only; nothing blocks the thread. Redirects and the registrar's
// link reach private addresses only when the server that sent them is at one.
class RdapRoute {
  public:
    using Done = std::function<void(RdapResult)>;

    // With a pacer, requests to one host keep its limits across the lookups that share it.
    RdapRoute(HttpClient& http, EventLoop& loop, RdapOptions options, ServerPacer* pacer = nullptr);
    ~RdapRoute();
    RdapRoute(const RdapRoute&) = delete;
    RdapRoute& operator=(const RdapRoute&) = delete;

    // The base URLs of the service for `request`, as the directory gives them; empty when
    // there is none or the request is of no kind RDAP serves.
    static std::vector<std::string> ServersFor(const RdapDirectory& directory, QueryKind kind,
                                               const std::string& request);

    // Starts asking; `done` runs once, later, from the loop, unless Cancel comes first.
    // False, and no call, when the directory names no service for `request`.
    bool Start(const RdapDirectory& directory, QueryKind kind, const std::string& request,
               Done done);
    void Cancel();
    // The URL asked first by the latest Start.
    const std::string& Url() const { return registryUrl_; }
    bool InFlight() const { return httpRequest_.has_value() || retryTimer_.has_value(); }

  private:
    enum class Stage { Registry, Registrar };

    void Ask(const std::string& url, Stage stage);
    void Send(const std::string& url, Stage stage);
    void OnResponse(HttpResponse response, Stage stage);
    void Finish(RdapResult result);
    static ServerFailure Failure(const HttpResponse& response, const std::string& host);

    HttpClient& http_;
    EventLoop& loop_;
    RdapOptions options_;
    Done done_;
    std::string name_; // what is asked for, for "No match" lines
    std::string registryUrl_;
    std::string registrarUrl_;
    // A registry at a private address may link anywhere; one at a public address only there.
    AddressRule registrarRule_ = AddressRule::PublicOnly;
    bool retried_ = false;
    RdapResult registry_; // the registry's answer while the registrar's is awaited
    std::optional<HttpClient::RequestId> httpRequest_;
    std::optional<EventLoop::TimerId> retryTimer_;
    ServerPacer* pacer_;
    std::optional<ServerPacer::Ticket> ticket_;
    std::uint64_t asked_ = 0; // changes with every request and cancel
};

// A GET of `url` within the options' bounds, accepting `accept`.
HttpRequest MakeHttpRequest(const RdapOptions& options, std::string url, const char* accept);

} // namespace whois
