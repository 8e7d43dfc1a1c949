// A request's address rule against real connections: refused addresses get no packet, a
// connection kept from an earlier request is no way around the rule, and a redirect from a
// server at a public address cannot send the request to this machine.
#include "http/HttpClient.h"

#include "HttpsFixture.h"
#include "support/CaseName.h"
#include "support/PrivateNetwork.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

using test::LoopbackHttpsServer;
using test::RedirectTo;
using test::Respond;
using test::TestCertificates;

// The body each answering route returns. Matching it shows a server was reached and its answer was
// read in full.
const std::string kJson = R"({"objectClassName":"domain","ldhName":"example.com"})";

using HttpAddressRuleTest = test::HttpsFixture;

// The server is at 127.0.0.1: the first hop is private.
struct LoopbackCase : test::NamedCase {
    AddressRule rule;
    bool redirected; // the first server sends the request on to 127.0.0.1 under another name
    HttpFailure failure;
};

class HttpLoopbackRuleTest : public test::HttpsFixture,
                             public testing::WithParamInterface<LoopbackCase> {};

TEST_P(HttpLoopbackRuleTest, FirstHopAtAPrivateAddress)
{
    const LoopbackCase& c = GetParam();
    server.Serve("/a",
                 c.redirected ? RedirectTo(server.Url("/b", "127.0.0.1")) : Respond(200, kJson));
    server.Serve("/b", Respond(200, kJson));
    HttpRequest request = Request(server.Url("/a"));
    request.addressRule = c.rule;

    const HttpResponse response = Fetch(request);
    EXPECT_EQ(response.failure, c.failure) << response.detail;
    if (c.failure == HttpFailure::None) {
        EXPECT_EQ(response.body, kJson);
        EXPECT_EQ(response.peerAddress, "127.0.0.1");
    } else {
        // A refusal must come before connecting: the server sees no connection and the response
        // records no peer.
        EXPECT_EQ(server.ConnectionCount(), 0u) << "no connection is made to a refused address";
        EXPECT_EQ(response.peerAddress, "");
    }
}

// PublicOnly refuses even the first hop, so the redirect in its second row is never fetched.
// PublicAfterFirstHop lets the private first hop through and, in its last row, a redirect from it
// to a private address too.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpLoopbackRuleTest,
    testing::Values(
        LoopbackCase{{"AnyReaches"}, AddressRule::Any, false, HttpFailure::None},
        LoopbackCase{
            {"PublicOnlyRefuses"}, AddressRule::PublicOnly, false, HttpFailure::PrivateAddress},
        LoopbackCase{{"PublicOnlyRefusesBeforeAnyRedirect"},
                     AddressRule::PublicOnly,
                     true,
                     HttpFailure::PrivateAddress},
        LoopbackCase{
            {"FirstHopMayBePrivate"}, AddressRule::PublicAfterFirstHop, false, HttpFailure::None},
        LoopbackCase{{"RedirectFromAPrivateFirstHopMayBePrivate"},
                     AddressRule::PublicAfterFirstHop,
                     true,
                     HttpFailure::None}),
    test::CaseName());

TEST_F(HttpAddressRuleTest, KeptConnectionIsNoWayAroundTheRule)
{
    server.Serve("/a", Respond(200, kJson));
    // This fetch uses whatever rule Request sets and may leave a connection the client keeps for
    // the next request.
    ASSERT_EQ(Fetch(Request(server.Url("/a", "127.0.0.1"))).failure, HttpFailure::None);

    HttpRequest request = Request(server.Url("/a", "127.0.0.1"));
    request.addressRule = AddressRule::PublicOnly;
    const HttpResponse response = Fetch(request);

    EXPECT_EQ(response.failure, HttpFailure::PrivateAddress) << response.detail;
    // Still one request: the refusal happens before the kept connection is used.
    EXPECT_EQ(server.RequestCount(), 1u) << "nothing is sent on the kept connection";
}

// The first server at a public address (inside a network of the test's own) redirects.
struct PublicFirstHopCase : test::NamedCase {
    AddressRule rule;
    bool toLoopback; // else to another public address
    HttpFailure failure;
};

class HttpPublicFirstHopTest : public testing::TestWithParam<PublicFirstHopCase> {};

TEST_P(HttpPublicFirstHopTest, RedirectKeepsToTheRule)
{
    const PublicFirstHopCase& c = GetParam();
    ASSERT_TRUE(TestCertificates::Get().authority.Valid());
    // One certificate names both public addresses, so either public server can present it.
    const test::ServerCertificate certificate =
        TestCertificates::Get().authority.Issue({test::kPublicAddress1, test::kPublicAddress2});
    // The body runs inside a separate network where the public addresses are reachable. ASSERT
    // failures inside the lambda end only the lambda, and a false return leads to the skip below.
    const bool ran = test::RunInPrivateNetwork([&] {
        LoopbackHttpsServer first(certificate, std::chrono::seconds{30}, test::kPublicAddress1);
        LoopbackHttpsServer second(certificate, std::chrono::seconds{30}, test::kPublicAddress2);
        // The loopback server presents the localhost certificate, which the AnyFollowsToLoopback
        // row needs in order to succeed. A refusal in the other loopback rows therefore comes from
        // the rule and not from TLS.
        LoopbackHttpsServer loopback(TestCertificates::Get().localhost);
        ASSERT_TRUE(first.Listening() && second.Listening() && loopback.Listening());
        const std::string target = c.toLoopback ? loopback.Url("/b", "127.0.0.1")
                                                : second.Url("/b", test::kPublicAddress2);
        first.Serve("/a", RedirectTo(target));
        second.Serve("/b", Respond(200, kJson));
        loopback.Serve("/b", Respond(200, kJson));

        // This test has no fixture, so it builds its own loop and client; the answer arrives
        // through the callback once the loop runs.
        PollEventLoop loop;
        HttpClient client(loop);
        HttpRequest request;
        request.url = first.Url("/a", test::kPublicAddress1);
        request.caFile = TestCertificates::Get().authority.CaFile();
        request.addressRule = c.rule;
        std::optional<HttpResponse> response;
        client.Get(request, [&](HttpResponse r) { response = std::move(r); });
        ASSERT_TRUE(loop.RunUntil([&] { return response.has_value(); }, std::chrono::seconds{15}));

        EXPECT_EQ(response->failure, c.failure) << response->detail;
        // The first server answers once in every row, so any refusal falls on the redirect and not
        // on the first hop.
        EXPECT_EQ(first.RequestCount(), 1u);
        if (c.failure == HttpFailure::None) {
            EXPECT_EQ(response->body, kJson);
            EXPECT_EQ(response->peerAddress, c.toLoopback ? "127.0.0.1" : test::kPublicAddress2);
        } else {
            EXPECT_EQ(loopback.ConnectionCount(), 0u) << "no connection to this machine's server";
        }
    });
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
}

// Both PublicOnly and PublicAfterFirstHop follow a redirect between two public addresses. Only Any
// reaches the loopback server after a public first hop.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpPublicFirstHopTest,
    testing::Values(
        PublicFirstHopCase{{"RedirectToLoopbackRefused"},
                           AddressRule::PublicAfterFirstHop,
                           true,
                           HttpFailure::PrivateAddress},
        PublicFirstHopCase{{"RedirectToPublicFollowed"},
                           AddressRule::PublicAfterFirstHop,
                           false,
                           HttpFailure::None},
        PublicFirstHopCase{
            {"PublicOnlyFollowsToPublic"}, AddressRule::PublicOnly, false, HttpFailure::None},
        PublicFirstHopCase{{"AnyFollowsToLoopback"}, AddressRule::Any, true, HttpFailure::None}),
    test::CaseName());

} // namespace
} // namespace whois
