#include "lookup/LookupSession.h"

#include "servers/DecorateRequest.h"

namespace whois {

namespace {

// The bounds the failure lines name are the ones the session sets.
LookupLimits WithBounds(LookupLimits limits, const LookupSession::Options& options)
{
    limits.bounds = LookupSession::BoundsOf(options);
    return limits;
}

} // namespace

FailureBounds LookupSession::BoundsOf(const Options& options)
{
    const LookupLimits& limits = options.limits;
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

LookupSession::LookupSession(EventLoop& loop, Resolver& resolver, LookupState& state,
                             LookupBoxes& boxes, LookupObserver* observer, Options options)
    : client_(loop, resolver, options.connectTimeout), http_(loop),
      rdapData_(MakeRdapData(http_, options)), rdapRoute_(http_, loop, options.rdap),
      routes_(options.routeCacheFile),
      lookup_(state, client_, boxes, loop, WithBounds(options.limits, options), &routes_, observer,
              &rdapRoute_, rdapData_.get())
{
}

std::unique_ptr<RdapData> LookupSession::MakeRdapData(HttpClient& http, Options& options)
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
