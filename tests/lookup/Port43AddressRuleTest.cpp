// Referrals that lead from a server at a public address to this machine or its network are
// not followed; from a server at a private address they are. Run in a network namespace of
// the test's own, where 203.0.113.0/24 stands for public addresses on the loopback interface.
#include "LookupFixture.h"

#include "support/CaseName.h"
#include "support/PrivateNetwork.h"

namespace whois {
namespace {

constexpr char kEvil[] = "whois.evil.test";

struct AddressRuleCase : test::NamedCase {
    bool registryPublic; // the registry that names the registrar is at a public address
    bool referredPublic; // the server it names is at a public address
    bool followed;
};

class Port43AddressRuleTest : public LookupTest,
                              public testing::WithParamInterface<AddressRuleCase> {};

TEST_P(Port43AddressRuleTest, PrivatePlacesAreReachedOnlyFromPrivatePlaces)
{
    const AddressRuleCase& c = GetParam();
    const bool ran = test::RunInPrivateNetwork([&] {
        const char* registryAddress = c.registryPublic ? test::kPublicAddress1 : "127.0.0.1";
        const char* referredAddress = c.referredPublic ? test::kPublicAddress2 : "127.0.0.2";
        resolver = test::MapResolver();
        resolver.Add(kRegistry, registryAddress);
        resolver.Add(kEvil, referredAddress);
        const std::string record = AnswerOf(300, kEvil);
        Registry({Answer(record)}, registryAddress);
        LoopbackWhoisServer& referred = Server(referredAddress, {Answer(AnswerOf(200))});
        Start();

        lookup->RunQuery();
        ASSERT_TRUE(Finished());
        const LookupOutcome& outcome = observer.finished.back();
        EXPECT_EQ(outcome.ending, LookupEnding::Answered);
        if (c.followed) {
            EXPECT_EQ(boxes.result, AnswerOf(200));
            EXPECT_EQ(referred.ConnectionCount(), 1u);
        } else {
            EXPECT_EQ(boxes.result, record);
            EXPECT_EQ(referred.ConnectionCount(), 0u) << "no packet goes to the private place";
            ASSERT_FALSE(outcome.failures.empty());
            EXPECT_EQ(outcome.failures.back().server, kEvil);
            EXPECT_EQ(outcome.failures.back().reason, FailureReason::PrivateAddress);
        }
        servers.clear();
        registry.reset();
    });
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Port43AddressRuleTest,
                         testing::Values(AddressRuleCase{{"PublicToPrivate"}, true, false, false},
                                         AddressRuleCase{{"PublicToPublic"}, true, true, true},
                                         AddressRuleCase{{"PrivateToPrivate"}, false, false, true}),
                         test::CaseName());

// A referral value that is no host name is not followed, and --verbose-style reports say so.
TEST_F(LookupTest, ReferralThatIsNoHostNameIsReportedNotFollowed)
{
    const std::string record = AnswerOf(300, "http://whois.evil.test/lookup?q=");
    Registry({Answer(record)});
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, record);
    ASSERT_FALSE(observer.ended.empty());
    EXPECT_EQ(observer.ended.back().notFollowed, "http://whois.evil.test/lookup?q=");
}

} // namespace
} // namespace whois
