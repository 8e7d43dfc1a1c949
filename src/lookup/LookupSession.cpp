/*
 * Builds the lookup core for one front end. LookupServices holds what sessions may share: the
 * HTTPS client, the RDAP data, the route cache and an optional pacer. LookupSession puts a
 * TcpClient, an RdapRoute and the Lookup on top of its own services or on shared ones. Members are
 * built in declaration order, so services_ is bound before client_, rdapRoute_ and lookup_ read
 * from it.
 */
#include "lookup/LookupSession.h"

#include "lookup/ServerKnowledge.h"
#include "servers/DecorateRequest.h"

namespace whois {

namespace {

// The bounds the failure lines name are the ones the session sets.
LookupLimits WithBounds(LookupLimits limits, const LookupSession::Options& options)
{
    // Replaces any bounds the caller put in limits, so failure lines name the values this session
    // applies.
    limits.bounds = LookupSession::BoundsOf(options);
    return limits;
}

} // namespace

FailureBounds LookupSession::BoundsOf(const Options& options)
{
    const LookupLimits& limits = options.limits;
    // Starts from the caller's bounds, so members not set below keep their values. Name lookup and
    // connect both report the one connect timeout.
    FailureBounds bounds = limits.bounds;
    bounds.nameLookup = options.connectTimeout;
    bounds.connect = options.connectTimeout;
    bounds.silence = limits.idleTimeout;
    bounds.deadline = limits.deadline;
    bounds.answerBytes = limits.maxAnswerBytes;
    bounds.rdapConnect = options.rdap.connectTimeout;
    bounds.rdapTotal = options.rdap.totalTimeout;
    bounds.rdapBytes = options.rdap.maxAnswerBytes;
    return bounds;
}

// pacer_ is null unless options.pace is set, and RdapRoute then sends each request at once.
LookupServices::LookupServices(EventLoop& loop, LookupOptions& options)
    : http_(loop), rdapData_(MakeRdapData(http_, options)), routes_(options.routeCacheFile),
      pacer_(options.pace ? std::make_unique<ServerPacer>(loop, PublishedLimits) : nullptr)
{
}

// Picks the first source available. A fixed directory from the options is moved out, which is why
// options is not const. Next comes the default bootstrap cache, refreshed over http_. Otherwise
// the built-in directory is used, parsed only on first use.
std::unique_ptr<RdapData> LookupServices::MakeRdapData(HttpClient& http, LookupOptions& options)
{
    if (options.rdapDirectory) {
        return std::make_unique<RdapData>(std::move(*options.rdapDirectory));
    }
    if (auto cache = RdapBootstrapCache::Default()) {
        return std::make_unique<RdapData>(std::move(*cache), http, options.rdap,
                                          options.rdapSource);
    }
    return std::make_unique<RdapData>([] { return RdapDirectory::BuiltIn(); });
}

// Takes options by value, so LookupServices moves the directory out of this copy rather than the
// caller's.
LookupSession::LookupSession(EventLoop& loop, Resolver& resolver, LookupState& state,
                             LookupBoxes& boxes, LookupObserver* observer, Options options)
    : own_(std::make_unique<LookupServices>(loop, options)), services_(*own_),
      client_(loop, resolver, options.connectTimeout),
      rdapRoute_(services_.Http(), loop, options.rdap, services_.Pacer()),
      lookup_(state, client_, boxes, loop, WithBounds(options.limits, options), &services_.Routes(),
              observer, &rdapRoute_, &services_.Rdap(), services_.Pacer())
{
}

// own_ stays null here. RDAP data and pacing come from the shared services, and only the timeouts,
// RDAP options and limits are read from `options`.
LookupSession::LookupSession(EventLoop& loop, LookupServices& shared, Resolver& resolver,
                             LookupState& state, LookupBoxes& boxes, LookupObserver* observer,
                             const Options& options)
    : services_(shared), client_(loop, resolver, options.connectTimeout),
      rdapRoute_(services_.Http(), loop, options.rdap, services_.Pacer()),
      lookup_(state, client_, boxes, loop, WithBounds(options.limits, options), &services_.Routes(),
              observer, &rdapRoute_, &services_.Rdap(), services_.Pacer())
{
}

LookupSession::Options LookupSession::ProgramOptions(const std::string& program)
{
    Options options;
    options.routeCacheFile = DefaultRouteCacheFile();
    options.rdap.userAgent = program + "/" + WHOIS_VERSION;
    options.limits.japaneseLocale = JapaneseLocale();
    return options;
}

std::string LookupSession::DefaultRouteCacheFile()
{
    return RouteCache::DefaultFile("whois-servers.tsv");
}

} // namespace whois
