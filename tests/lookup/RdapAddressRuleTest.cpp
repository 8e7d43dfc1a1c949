// The registry's RDAP server comes from the bootstrap data and may be anywhere; a server at a
// public address cannot send the route to this machine, by a redirect or by its registrar
// link. The registry runs at a public address inside a network of the test's own.
#include "RdapLookupFixture.h"

#include "support/CaseName.h"
#include "support/PrivateNetwork.h"

namespace whois {
namespace {

enum class Registrar { Loopback, Public };

struct RuleCase : test::NamedCase {
    bool redirect;       // the registry redirects to the registrar's server; else it links to it
    Registrar registrar; // where the registrar's server is
    bool registrarAsked;
};

class RdapAddressRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(RdapAddressRuleTest, PublicRegistryCannotSendTheRouteToThisMachine)
{
    const RuleCase& c = GetParam();
    ASSERT_TRUE(TestCertificates::Get().authority.Valid());
    const test::ServerCertificate certificate =
        TestCertificates::Get().authority.Issue({test::kPublicAddress1, test::kPublicAddress2});
    const bool ran = test::RunInPrivateNetwork([&] {
        LoopbackHttpsServer registry(certificate, std::chrono::seconds{30}, test::kPublicAddress1);
        LoopbackHttpsServer publicRegistrar(certificate, std::chrono::seconds{30},
                                            test::kPublicAddress2);
        LoopbackHttpsServer loopbackRegistrar(TestCertificates::Get().localhost);
        ASSERT_TRUE(registry.Listening() && publicRegistrar.Listening() &&
                    loopbackRegistrar.Listening());
        LoopbackHttpsServer& registrar =
            c.registrar == Registrar::Loopback ? loopbackRegistrar : publicRegistrar;
        const std::string registrarHost =
            c.registrar == Registrar::Loopback ? "127.0.0.1" : test::kPublicAddress2;
        const std::string registrarUrl = registrar.Url("/domain/example.test", registrarHost);
        const std::string registryUrl =
            registry.Url("/rdap/domain/example.test", test::kPublicAddress1);
        std::string registryJson = DomainJson(kDomainQuery);
        registryJson.insert(registryJson.size() - 1,
                            R"(, "links": [{"rel": "related", "type": "application/rdap+json",
                               "href": ")" +
                                registrarUrl + R"("}])");
        registry.Serve("/rdap/domain/example.test",
                       c.redirect ? RedirectTo(registrarUrl) : Respond(200, registryJson));
        const std::string registrarJson = DomainJson(kDomainQuery);
        registrar.Serve("/domain/example.test", Respond(200, registrarJson));

        RdapDirectory directory(std::span<const RdapOverride>{});
        directory.Replace(*RdapBootstrap::Parse(
            RdapRegistry::Domain,
            BootstrapJson({{{"test"}, registry.Url("/rdap/", test::kPublicAddress1)}})));
        PollEventLoop loop;
        HttpClient http(loop);
        RdapOptions options;
        options.caFile = TestCertificates::Get().authority.CaFile();
        RdapRoute route(http, loop, options);
        std::optional<RdapResult> result;
        ASSERT_TRUE(route.Start(directory, QueryKind::Domain, kDomainQuery,
                                [&](RdapResult r) { result = std::move(r); }));
        ASSERT_TRUE(loop.RunUntil([&] { return result.has_value(); }, std::chrono::seconds{15}));

        EXPECT_EQ(registry.RequestCount(), 1u);
        EXPECT_EQ(registrar.RequestCount(), c.registrarAsked ? 1u : 0u);
        if (c.registrarAsked) {
            EXPECT_EQ(result->kind, RdapResult::Kind::Record);
            EXPECT_EQ(result->text, *RdapToText(registrarJson, registrarUrl));
            EXPECT_FALSE(result->failure);
            return;
        }
        EXPECT_EQ(registrar.ConnectionCount(), 0u) << "no connection to this machine's server";
        // A refused redirect is the registry's failure; a refused link leaves the registry's
        // record with the reason the registrar's is missing.
        EXPECT_EQ(result->kind, c.redirect ? RdapResult::Kind::Failed : RdapResult::Kind::Record);
        if (!c.redirect) {
            EXPECT_EQ(result->text, *RdapToText(registryJson, registryUrl));
        }
        ASSERT_TRUE(result->failure);
        EXPECT_EQ(result->failure->server, "127.0.0.1");
        EXPECT_EQ(result->failure->reason, FailureReason::RdapTransport);
        EXPECT_EQ(result->failure->http, HttpFailure::PrivateAddress);
    });
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RdapAddressRuleTest,
    testing::Values(RuleCase{{"LinkToLoopbackRefused"}, false, Registrar::Loopback, false},
                    RuleCase{{"RedirectToLoopbackRefused"}, true, Registrar::Loopback, false},
                    RuleCase{{"LinkToPublicFollowed"}, false, Registrar::Public, true},
                    RuleCase{{"RedirectToPublicFollowed"}, true, Registrar::Public, true}),
    test::CaseName());

} // namespace
} // namespace whois
