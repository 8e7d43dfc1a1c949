#include "lookup/RdapRoute.h"

#include "rdap/RdapErrorText.h"
#include "rdap/RdapText.h"

#include <algorithm>
#include <charconv>

namespace whois {
namespace {

constexpr long kHttpTooManyRequests = 429;
constexpr long kHttpNotFound = 404;
constexpr std::string_view kHttps = "https://";

bool IsHttps(std::string_view url)
{
    return url.size() > kHttps.size() &&
           std::equal(kHttps.begin(), kHttps.end(), url.begin(), [](char a, char b) {
               return a == ((b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

// `text` with its control bytes as spaces: a host or URL taken from a link may hold line
// breaks, and failure lines and records show it on one line.
std::string OneLine(std::string_view text)
{
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }, ' ');
    return line;
}

// "https://host:port/path" gives "host:port", on one line.
std::string HostOf(std::string_view url)
{
    const std::size_t start = url.find("://");
    if (start == std::string_view::npos) {
        return OneLine(url);
    }
    std::string_view rest = url.substr(start + 3);
    return OneLine(rest.substr(0, rest.find_first_of("/?#")));
}

// The registrar link as a URL to ask: absolute https links as they are, links relative to
// the server's root against the registry's URL; nothing for any other.
std::string AbsoluteLink(const std::string& link, const std::string& base)
{
    if (IsHttps(link)) {
        return link;
    }
    if (link.starts_with('/') && !link.starts_with("//")) {
        return "https://" + HostOf(base) + link;
    }
    return {};
}

// The host a URL's requests are paced by: its name in lower case, without the port.
std::string PacingHost(std::string_view url)
{
    std::string host = HostOf(url);
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && !host.ends_with(']')) {
        host.resize(colon);
    }
    std::transform(host.begin(), host.end(), host.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return host;
}

std::string PathFor(QueryKind kind, const std::string& request)
{
    switch (kind) {
    case QueryKind::Domain:
        return "domain/" + request;
    case QueryKind::IpAddress:
    case QueryKind::IpPrefix:
        return "ip/" + request;
    case QueryKind::AsNumber:
        return "autnum/" + request.substr(2);
    case QueryKind::TopLevelDomain:
    case QueryKind::Keyword:
        break;
    }
    return {};
}

// The wait before asking again: the server's, within [0, longest], a second when it named
// none. Compared in seconds before converting, so a huge wait cannot overflow.
std::chrono::milliseconds RetryWait(const std::optional<std::chrono::seconds>& asked,
                                    std::chrono::milliseconds longest)
{
    const std::chrono::milliseconds none{1000};
    if (!asked) {
        return std::clamp(none, std::chrono::milliseconds{0}, longest);
    }
    if (*asked <= std::chrono::seconds{0}) {
        return std::chrono::milliseconds{0};
    }
    if (*asked >= std::chrono::ceil<std::chrono::seconds>(longest)) {
        return longest;
    }
    return std::min(std::chrono::milliseconds(*asked), longest);
}

} // namespace

HttpRequest MakeHttpRequest(const RdapOptions& options, std::string url, const char* accept)
{
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {std::string("Accept: ") + accept};
    request.userAgent = options.userAgent;
    request.connectTimeout = options.connectTimeout;
    request.totalTimeout = options.totalTimeout;
    request.maxBodyBytes = options.maxAnswerBytes;
    request.caFile = options.caFile;
    return request;
}

RdapRoute::RdapRoute(HttpClient& http, EventLoop& loop, RdapOptions options, ServerPacer* pacer)
    : http_(http), loop_(loop), options_(std::move(options)), pacer_(pacer)
{
}

RdapRoute::~RdapRoute()
{
    Cancel();
}

std::vector<std::string> RdapRoute::ServersFor(const RdapDirectory& directory, QueryKind kind,
                                               const std::string& request)
{
    switch (kind) {
    case QueryKind::Domain:
        return directory.ServersForDomain(request);
    case QueryKind::IpAddress:
    case QueryKind::IpPrefix:
        return directory.ServersForIp(request);
    case QueryKind::AsNumber: {
        std::uint32_t number = 0;
        const char* first = request.data() + 2;
        const char* last = request.data() + request.size();
        const auto [end, error] = std::from_chars(first, last, number);
        if (error != std::errc() || end != last) {
            return {};
        }
        return directory.ServersForAutnum(number);
    }
    case QueryKind::TopLevelDomain:
    case QueryKind::Keyword:
        break;
    }
    return {};
}

bool RdapRoute::Start(const RdapDirectory& directory, QueryKind kind, const std::string& request,
                      Done done)
{
    Cancel();
    const std::vector<std::string> servers = ServersFor(directory, kind, request);
    if (servers.empty()) {
        return false;
    }
    done_ = std::move(done);
    name_ = request;
    retried_ = false;
    registry_ = RdapResult{};
    const auto https = std::find_if(servers.begin(), servers.end(), IsHttps);
    // A service offered over plain HTTP only is asked through the client anyway, which
    // refuses it, so the failure comes back from the loop like any other.
    registryUrl_ = (https != servers.end() ? *https : servers.front()) + PathFor(kind, request);
    Ask(registryUrl_, Stage::Registry);
    return true;
}

void RdapRoute::Cancel()
{
    ++asked_;
    if (ticket_ && pacer_ != nullptr) {
        pacer_->Release(*std::exchange(ticket_, std::nullopt));
    }
    if (httpRequest_) {
        http_.Cancel(*httpRequest_);
        httpRequest_.reset();
    }
    if (retryTimer_) {
        loop_.CancelTimer(*retryTimer_);
        retryTimer_.reset();
    }
    done_ = nullptr;
}

void RdapRoute::Ask(const std::string& url, Stage stage)
{
    if (pacer_ == nullptr) {
        Send(url, stage);
        return;
    }
    // The host keeps its limits across many lookups: the request waits for the pacer's
    // leave, which may come at once.
    const std::uint64_t asked = ++asked_;
    ticket_ = pacer_->Acquire(PacingHost(url), [this, url, stage, asked] {
        if (asked == asked_) {
            Send(url, stage);
        }
    });
}

void RdapRoute::Send(const std::string& url, Stage stage)
{
    HttpRequest request = MakeHttpRequest(options_, url, "application/rdap+json, application/json");
    // The registry's server is the bootstrap data's and may be anywhere, a server of the
    // user's own network included; where it sends the request on may be there only if it is.
    request.addressRule =
        stage == Stage::Registry ? AddressRule::PublicAfterFirstHop : registrarRule_;
    httpRequest_ = http_.Get(std::move(request), [this, stage](HttpResponse response) {
        httpRequest_.reset();
        if (ticket_ && pacer_ != nullptr) {
            const bool refused =
                response.failure == HttpFailure::None && response.status == kHttpTooManyRequests;
            pacer_->Release(*std::exchange(ticket_, std::nullopt), refused,
                            refused ? response.retryAfter : std::nullopt);
        }
        OnResponse(std::move(response), stage);
    });
}

ServerFailure RdapRoute::Failure(const HttpResponse& response, const std::string& host)
{
    ServerFailure failure;
    failure.server = host;
    failure.rdap = true;
    if (response.failure != HttpFailure::None) {
        failure.reason = FailureReason::RdapTransport;
        failure.http = response.failure;
        return failure;
    }
    // The server's own words, in the language it wrote them, on the one line of the reason.
    failure.words = RdapErrorWords(response.body);
    failure.status = response.status;
    if (response.status == kHttpTooManyRequests) {
        failure.reason = FailureReason::Limited;
        failure.wait = response.retryAfter;
    } else if (response.status >= 200 && response.status < 300) {
        failure.reason = FailureReason::RdapNotRdap;
        failure.words.clear();
    } else {
        failure.reason = FailureReason::RdapStatus;
    }
    return failure;
}

void RdapRoute::OnResponse(HttpResponse response, Stage stage)
{
    const std::string url = stage == Stage::Registry ? registryUrl_ : registrarUrl_;
    if (response.failure == HttpFailure::None && response.status == kHttpTooManyRequests &&
        !retried_) {
        retried_ = true;
        const auto wait = RetryWait(response.retryAfter, options_.longestRetryWait);
        const std::string again = response.effectiveUrl.empty() ? url : response.effectiveUrl;
        retryTimer_ = loop_.StartTimer(wait, [this, again, stage] {
            retryTimer_.reset();
            Ask(again, stage);
        });
        return;
    }

    const bool ok =
        response.failure == HttpFailure::None && response.status >= 200 && response.status < 300;
    const std::string answeredUrl = response.effectiveUrl.empty() ? url : response.effectiveUrl;
    const std::string host = response.host.empty() ? HostOf(answeredUrl) : response.host;
    // Read once: the text and, of the registry's answer, the registrar link.
    std::optional<RdapAnswerText> read;
    if (ok) {
        read = ReadRdapAnswer(response.body, answeredUrl);
    }

    if (stage == Stage::Registrar) {
        RdapResult result = registry_;
        if (read) {
            result.registryJson = registry_.json;
            result.registryHost = registry_.host;
            result.host = host;
            result.url = answeredUrl;
            result.json = std::move(response.body);
            result.text = std::move(read->text);
        } else {
            // The registry's answer stays; the failure says why the registrar's is not there.
            result.failure = Failure(response, host);
        }
        Finish(std::move(result));
        return;
    }

    RdapResult result;
    result.url = answeredUrl;
    result.host = host;
    if (read) {
        result.kind = RdapResult::Kind::Record;
        result.json = std::move(response.body);
        result.text = std::move(read->text);
        const std::string link = AbsoluteLink(read->relatedLink, result.url);
        if (!link.empty() && link != result.url) {
            registry_ = std::move(result);
            registrarUrl_ = link;
            registrarRule_ =
                IsPrivateAddress(response.peerAddress) ? AddressRule::Any : AddressRule::PublicOnly;
            retried_ = false;
            Ask(link, Stage::Registrar);
            return;
        }
        Finish(std::move(result));
        return;
    }
    if (response.failure == HttpFailure::None && response.status == kHttpNotFound) {
        result.kind = RdapResult::Kind::NoMatch;
        result.json = response.body;
        result.text = "% RDAP " + OneLine(result.url) + "\n" +
                      RdapErrorText(static_cast<int>(response.status), response.body, name_);
        Finish(std::move(result));
        return;
    }
    result.failure = Failure(response, host);
    Finish(std::move(result));
}

void RdapRoute::Finish(RdapResult result)
{
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) {
        done(std::move(result));
    }
}

} // namespace whois
