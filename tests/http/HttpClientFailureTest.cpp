/*
 * Runs the HTTPS client against a loopback server scripted for each case and checks how each
 * exchange ends. The cases cover redirect limits, a redirect to plain HTTP, timeouts, body caps, a
 * cut-off body, certificate checks, URLs turned down before any connection, a closed port and a
 * silent TCP peer. An exchange case carries a script that installs replies on the fixture's server
 * and an optional function that changes the request before Fetch. The checks compare the failure
 * kind, the status, the body size against the request's cap, and how many requests the server saw.
 * The reply helpers take Respond's result and set one of the fields delay, endless or cutShort.
 */
#include "http/HttpClient.h"

#include "HttpsFixture.h"
#include "support/CaseName.h"
#include "support/LoopbackWhoisServer.h"
#include "support/RefusingPort.h"

#include <gtest/gtest.h>

#include <functional>

namespace whois {
namespace {

using namespace std::chrono_literals;
using test::HttpsReply;
using test::LoopbackHttpsServer;
using test::RedirectTo;
using test::Respond;
using test::ServerCertificate;
using test::TestCertificates;

// What the server is told to do for "/start" (and whatever it leads to), how the request is
// shaped, and what comes back.
struct ExchangeCase : test::NamedCase {
    // Installs routes on the fixture's server; every script serves "/start".
    std::function<void(LoopbackHttpsServer&)> script;
    // Optional; a null shape leaves the request as Request built it.
    std::function<void(HttpRequest&)> shape;
    HttpFailure failure;
    long status;
    // The number of requests the server received, which shows where the client stopped.
    std::size_t requestsSeen;
};

class HttpClientExchangeTest : public test::HttpsFixture,
                               public testing::WithParamInterface<ExchangeCase> {};

TEST_P(HttpClientExchangeTest, EndsAsExpected)
{
    const ExchangeCase& row = GetParam();
    row.script(server);
    HttpRequest request = Request(server.Url("/start"));
    if (row.shape) {
        row.shape(request);
    }

    const HttpResponse response = Fetch(request);

    EXPECT_EQ(response.failure, row.failure) << response.detail;
    // Detail text is present exactly when the exchange failed.
    EXPECT_EQ(response.failure == HttpFailure::None, response.detail.empty()) << response.detail;
    EXPECT_EQ(response.status, row.status);
    // This holds on failure too: a refused body is never handed over beyond the cap.
    EXPECT_LE(response.body.size(), request.maxBodyBytes);
    EXPECT_EQ(server.RequestCount(), row.requestsSeen);
    // Every row, timeouts included, must end well under five seconds.
    EXPECT_LT(response.elapsed, 5s);
}

// A chain of `hops` redirects from "/start" to "/end", which answers 200.
void RedirectChain(LoopbackHttpsServer& server, int hops)
{
    // For hops = 2, /start redirects to /hop1, /hop1 redirects to /end, and /end answers, so a
    // full walk makes hops + 1 requests. With hops = 0 only /end is served.
    for (int hop = 0; hop < hops; ++hop) {
        const std::string from = hop == 0 ? "/start" : "/hop" + std::to_string(hop);
        const std::string to = hop + 1 == hops ? "/end" : "/hop" + std::to_string(hop + 1);
        // Targets are bare paths; the FiveRedirectsFollowed row succeeding shows the client
        // resolves them against the server it is on.
        server.Serve(from, RedirectTo(to));
    }
    server.Serve("/end", Respond(200, "end", "text/plain"));
}

HttpsReply Delayed(std::chrono::milliseconds delay)
{
    HttpsReply reply = Respond(200, "late", "text/plain");
    reply.delay = delay;
    return reply;
}

HttpsReply Endless()
{
    HttpsReply reply = Respond(200, "", "text/plain");
    // The body never ends, so only the size cap can stop the exchange.
    reply.endless = true;
    return reply;
}

HttpsReply CutShort()
{
    // 10,000 bytes, so the cut comes well inside the announced body.
    HttpsReply reply = Respond(200, std::string(10'000, 'x'), "text/plain");
    reply.cutShort = true;
    return reply;
}

void SmallCap(HttpRequest& request)
{
    // The 1000- and 1001-byte bodies below sit on either side of this cap.
    request.maxBodyBytes = 1000;
}

void ShortTotal(HttpRequest& request)
{
    // Far below the 3s delay that the slow row sets.
    request.totalTimeout = 300ms;
}

// A chain of 5 makes 6 requests and ends at 200. A chain of 6 stops after the same 6 requests,
// returning the sixth answer's 302 with TooManyRedirects. With maxRedirects 0 the first 302 is
// itself the answer. The timeout row has status 0 because no headers arrived, while the cap and
// cut rows keep 200. A body of exactly 1000 bytes is kept, so the cap is inclusive.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, HttpClientExchangeTest,
    testing::Values(
        ExchangeCase{{"FiveRedirectsFollowed"},
                     [](auto& s) { RedirectChain(s, 5); },
                     nullptr,
                     HttpFailure::None,
                     200,
                     6},
        ExchangeCase{{"SixRedirectsRefused"},
                     [](auto& s) { RedirectChain(s, 6); },
                     nullptr,
                     HttpFailure::TooManyRedirects,
                     302,
                     6},
        ExchangeCase{{"RedirectsOffMeansNone"},
                     [](auto& s) { RedirectChain(s, 1); },
                     [](HttpRequest& r) { r.maxRedirects = 0; },
                     HttpFailure::None,
                     302,
                     1},
        ExchangeCase{{"RedirectToHttpRefused"},
                     [](auto& s) {
                         // Same host and port but plain http; it is refused without a second
                         // request, so the server sees only one.
                         s.Serve("/start", RedirectTo("http://localhost:" +
                                                      std::to_string(s.Port()) + "/end"));
                     },
                     nullptr,
                     HttpFailure::NotHttps,
                     302,
                     1},
        ExchangeCase{{"SlowAnswerHitsTotalTimeout"},
                     [](auto& s) { s.Serve("/start", Delayed(3s)); },
                     ShortTotal,
                     HttpFailure::TimedOut,
                     0,
                     1},
        ExchangeCase{{"AnnouncedBodyOverCap"},
                     [](auto& s) { s.Serve("/start", Respond(200, std::string(1001, 'x'))); },
                     SmallCap,
                     HttpFailure::TooLarge,
                     200,
                     1},
        ExchangeCase{{"BodyAtCapKept"},
                     [](auto& s) { s.Serve("/start", Respond(200, std::string(1000, 'x'))); },
                     SmallCap,
                     HttpFailure::None,
                     200,
                     1},
        ExchangeCase{{"EndlessBodyOverCap"},
                     [](auto& s) { s.Serve("/start", Endless()); },
                     SmallCap,
                     HttpFailure::TooLarge,
                     200,
                     1},
        ExchangeCase{{"BodyCutShort"},
                     [](auto& s) { s.Serve("/start", CutShort()); },
                     nullptr,
                     HttpFailure::Reset,
                     200,
                     1}),
    test::CaseName{});

// Which certificate the server shows, and the name the client asks for.
struct CertificateCase : test::NamedCase {
    // A pointer to a member of TestCertificates, so each row names which of the shared
    // certificates the server presents.
    ServerCertificate TestCertificates::*certificate;
    const char* host;
    HttpFailure failure;
};

class HttpClientCertificateTest : public test::HttpsFixture,
                                  public testing::WithParamInterface<CertificateCase> {};

TEST_P(HttpClientCertificateTest, IsVerified)
{
    const CertificateCase& row = GetParam();
    LoopbackHttpsServer shown(TestCertificates::Get().*row.certificate);
    ASSERT_TRUE(shown.Listening());
    shown.Serve("/", Respond(200, "secret", "text/plain"));

    const HttpResponse response = Fetch(Request(shown.Url("/", row.host)));

    EXPECT_EQ(response.failure, row.failure) << response.detail;
    if (row.failure != HttpFailure::None) {
        EXPECT_FALSE(response.detail.empty());
        EXPECT_TRUE(response.body.empty());
        // When a check fails nothing reaches the server, because verification ends the exchange
        // before the request is sent.
        EXPECT_EQ(shown.RequestCount(), 0u);
    }
}

// The otherName rows show the name check applies to an address host as well as a DNS name, and
// both fail as TlsHostname.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpClientCertificateTest,
    testing::Values(
        CertificateCase{
            {"TrustedByName"}, &TestCertificates::localhost, "localhost", HttpFailure::None},
        CertificateCase{
            {"TrustedByAddress"}, &TestCertificates::localhost, "127.0.0.1", HttpFailure::None},
        CertificateCase{{"UnknownAuthority"},
                        &TestCertificates::unknownIssuer,
                        "localhost",
                        HttpFailure::TlsCertificate},
        CertificateCase{{"IssuedForAnotherName"},
                        &TestCertificates::otherName,
                        "localhost",
                        HttpFailure::TlsHostname},
        CertificateCase{{"IssuedForAnotherAddress"},
                        &TestCertificates::otherName,
                        "127.0.0.1",
                        HttpFailure::TlsHostname},
        CertificateCase{
            {"Expired"}, &TestCertificates::expired, "localhost", HttpFailure::TlsExpired},
        CertificateCase{{"NotYetValid"},
                        &TestCertificates::notYetValid,
                        "localhost",
                        HttpFailure::TlsNotYetValid},
        CertificateCase{{"SelfSigned"},
                        &TestCertificates::selfSigned,
                        "localhost",
                        HttpFailure::TlsSelfSigned}),
    test::CaseName{});

// URLs turned down before any connection; the answer still comes from the loop.
struct RejectedUrlCase : test::NamedCase {
    const char* url;
    HttpFailure failure;
};

class HttpClientRejectedUrlTest : public test::HttpsFixture,
                                  public testing::WithParamInterface<RejectedUrlCase> {};

TEST_P(HttpClientRejectedUrlTest, IsAnsweredFromTheLoop)
{
    std::optional<HttpResponse> response;
    client.Get(Request(GetParam().url), [&](HttpResponse r) { response = std::move(r); });
    // Get must not call back before it returns, even for a URL it turns down at once.
    EXPECT_FALSE(response.has_value());

    ASSERT_TRUE(loop.RunUntil([&] { return response.has_value(); }, kDeadline));
    EXPECT_EQ(response->failure, GetParam().failure);
    EXPECT_FALSE(response->detail.empty());
    EXPECT_EQ(response->status, 0);
    // A turned-down URL leaves no exchange counted as active.
    EXPECT_EQ(client.ActiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, HttpClientRejectedUrlTest,
    testing::Values(RejectedUrlCase{{"PlainHttp"}, "http://127.0.0.1/", HttpFailure::NotHttps},
                    RejectedUrlCase{{"Ftp"}, "ftp://127.0.0.1/file", HttpFailure::NotHttps},
                    RejectedUrlCase{{"NoScheme"}, "not a url", HttpFailure::InvalidUrl},
                    RejectedUrlCase{{"Empty"}, "", HttpFailure::InvalidUrl},
                    RejectedUrlCase{{"NoHost"}, "https://", HttpFailure::InvalidUrl}),
    test::CaseName{});

using HttpClientConnectTest = test::HttpsFixture;

TEST_F(HttpClientConnectTest, ClosedPortIsRefused)
{
    const test::RefusingPort port;
    ASSERT_NE(port.Port(), 0);

    const HttpResponse response =
        Fetch(Request("https://127.0.0.1:" + std::to_string(port.Port()) + "/"));

    EXPECT_EQ(response.failure, HttpFailure::Refused) << response.detail;
    // Status 0: no HTTP exchange took place.
    EXPECT_EQ(response.status, 0);
}

// A TCP peer that accepts and never speaks TLS: the handshake never ends.
TEST_F(HttpClientConnectTest, SilentPeerHitsConnectTimeout)
{
    test::LoopbackWhoisServer silent({test::Silent()});
    ASSERT_TRUE(silent.Listening());
    HttpRequest request = Request("https://127.0.0.1:" + std::to_string(silent.Port()) + "/");
    // The TCP connect succeeds here, so this 300ms budget is what ends the stalled handshake.
    request.connectTimeout = 300ms;

    const HttpResponse response = Fetch(request);

    EXPECT_EQ(response.failure, HttpFailure::ConnectTimedOut) << response.detail;
    EXPECT_LT(response.elapsed, 3s);
    // Confirms the silent server accepted a connection, so the timeout came from the stalled
    // handshake and not from failing to reach the port.
    EXPECT_TRUE(silent.WaitForConnection(0, [](const test::ConnectionRecord&) { return true; }));
}

} // namespace
} // namespace whois
