// The real whois-lookup binary asking RDAP only, of an HTTPS server on loopback that its
// cached bootstrap data names: the data is fresh, so nothing is fetched from anywhere else.
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LoopbackHttpsServer.h"
#include "support/LoopbackWhoisServer.h"
#include "support/TestCertificateAuthority.h"

#include "rdap/RdapText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace whois {
namespace {

namespace fs = std::filesystem;

const std::string kJson = R"({"objectClassName": "domain", "ldhName": "example.test",
  "status": ["active"], "events": [{"eventAction": "registration",
  "eventDate": "2001-02-03T04:05:06Z"}]})";

class WhoisLookupRdapTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(authority.Valid());
        ASSERT_TRUE(server.Listening());
        static int made = 0;
        cacheHome =
            fs::path(testing::TempDir()) /
            ("whois-lookup-rdap-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        fs::remove_all(cacheHome);
        const fs::path rdapCache = cacheHome / "whois-desktop" / "rdap";
        fs::create_directories(rdapCache);
        std::ofstream(rdapCache / "dns.json")
            << R"({"version": "1.0", "publication": "2099-01-01T00:00:00Z", "services": [)"
            << R"([["test"], [")" << server.Url("/rdap/") << R"("]]]})";
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::ofstream(rdapCache / "dns.refreshed") << now.count() << "\n";
        server.Serve("/rdap/domain/example.test", test::Respond(200, kJson));
    }

    void TearDown() override
    {
        EXPECT_FALSE(fs::exists(cacheHome / "whois-desktop" / "rdap" / "dns.failed"))
            << "no refresh was tried";
        fs::remove_all(cacheHome);
    }

    test::ChildResult Run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), WHOIS_LOOKUP_PATH);
        return test::RunChild(arguments, {"XDG_CACHE_HOME=" + cacheHome.string()});
    }

    test::TestCertificateAuthority authority;
    test::LoopbackHttpsServer server{authority.Issue({"localhost", "127.0.0.1", "::1"})};
    fs::path cacheHome;
};

struct OutputCase : test::NamedCase {
    bool json;
};

class WhoisLookupRdapOutputTest : public WhoisLookupRdapTest,
                                  public testing::WithParamInterface<OutputCase> {};

TEST_P(WhoisLookupRdapOutputTest, PrintsTheRecordOrItsJsonAsReceived)
{
    std::vector<std::string> arguments = {"--rdap", "--ca-file", authority.CaFile()};
    if (GetParam().json) {
        arguments.push_back("--json");
    }
    arguments.push_back("EXAMPLE.test");

    const test::ChildResult result = Run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string url = server.Url("/rdap/domain/example.test");
    EXPECT_EQ(result.out, GetParam().json ? kJson + "\n" : RdapToText(kJson, url).value_or(""));
    EXPECT_EQ(result.err, "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << "the record alone, no bootstrap file";
    EXPECT_EQ(requests[0].target, "/rdap/domain/example.test");
    EXPECT_TRUE(requests[0].Header("User-Agent").starts_with("whois-lookup/"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WhoisLookupRdapOutputTest,
                         testing::Values(OutputCase{{"Json"}, true}, OutputCase{{"Text"}, false}),
                         test::CaseName());

// Each query's answer is its own: a query answered over port 43 after one answered over RDAP
// prints its own text, not the other's JSON.
TEST_F(WhoisLookupRdapTest, JsonOfOneQueryNeverStandsForTheNext)
{
    const std::string record = "Domain Name: other.test\r\n" + std::string(200, 'x') + "\r\n";
    test::LoopbackWhoisServer whois(
        {test::Answer("TLD is not supported.\r\n"), test::Answer(record)}, 0,
        std::chrono::seconds{30}, "127.0.0.1");
    ASSERT_TRUE(whois.Listening());

    const test::ChildResult result =
        Run({"--json", "--ca-file", authority.CaFile(), "-h", "127.0.0.1", "-p",
             std::to_string(whois.Port()), "example.test", "other.test"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kJson + "\n\n" + record);
    EXPECT_EQ(whois.ConnectionCount(), 2u);
    EXPECT_EQ(server.RequestCount(), 1u);
}

// A TLD with neither a whois server nor RDAP: IANA's record for it is what there is, after a
// line that says so, and the status says no record was found.
TEST_F(WhoisLookupRdapTest, TldWithoutServiceShowsIanasRecord)
{
    std::ifstream sample(std::string(WHOIS_SAMPLES_DIR) + "/whois.iana.org__eh.txt",
                         std::ios::binary);
    const std::string record{std::istreambuf_iterator<char>(sample),
                             std::istreambuf_iterator<char>()};
    ASSERT_FALSE(record.empty());
    test::LoopbackWhoisServer iana({test::Answer(record)}, 0, std::chrono::seconds{30},
                                   "127.0.0.2");
    ASSERT_TRUE(iana.Listening());

    // Nothing listens on 127.0.0.9, the first server asked.
    const test::ChildResult result = Run({"-h", "127.0.0.9", "--iana-server", "127.0.0.2", "-p",
                                          std::to_string(iana.Port()), "example.eh"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out,
              ".eh has no whois server and no RDAP service; IANA's record for it follows:\n" +
                  record);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(WhoisLookupRdapTest, ServerTheSystemDoesNotTrustIsRefusedWithTheReason)
{
    const test::ChildResult result = Run({"--rdap", "example.test"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no answer for \"example.test\""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("RDAP localhost: certificate not trusted (unknown authority)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A server whose certificate is at fault in another way than its issuer, and the reason the
// command line gives for it.
struct CertificateFaultCase : test::NamedCase {
    bool selfSigned;
    test::Validity validity;
    const char* reason;
};

class WhoisLookupCertificateTest : public WhoisLookupRdapTest,
                                   public testing::WithParamInterface<CertificateFaultCase> {};

TEST_P(WhoisLookupCertificateTest, IsRefusedWithTheReason)
{
    const CertificateFaultCase& row = GetParam();
    const std::vector<std::string> names = {"localhost", "127.0.0.1"};
    test::LoopbackHttpsServer faulty(row.selfSigned ? authority.IssueSelfSigned(names)
                                                    : authority.Issue(names, row.validity));
    ASSERT_TRUE(faulty.Listening());
    std::ofstream(cacheHome / "whois-desktop" / "rdap" / "dns.json")
        << R"({"version": "1.0", "publication": "2099-01-01T00:00:00Z", "services": [)"
        << R"([["test"], [")" << faulty.Url("/rdap/") << R"("]]]})";

    const test::ChildResult result =
        Run({"--rdap", "--ca-file", authority.CaFile(), "example.test"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find(std::string("RDAP localhost: ") + row.reason + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(faulty.RequestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhoisLookupCertificateTest,
    testing::Values(CertificateFaultCase{{"Expired"},
                                         false,
                                         {-std::chrono::days{30}, -std::chrono::days{1}},
                                         "certificate expired"},
                    CertificateFaultCase{{"NotValidYet"},
                                         false,
                                         {std::chrono::days{1}, std::chrono::days{30}},
                                         "certificate not valid yet"},
                    CertificateFaultCase{
                        {"SelfSigned"}, true, {}, "certificate not trusted (self-signed)"}),
    test::CaseName());

} // namespace
} // namespace whois
