// The real whois-lookup binary asking RDAP only, of an HTTPS server on loopback that its
// cached bootstrap data names: the data is fresh, so nothing is fetched from anywhere else.
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LoopbackHttpsServer.h"
#include "support/LoopbackWhoisServer.h"
#include "support/TestCertificateAuthority.h"

#include "rdap/RdapText.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace whois {
namespace {

namespace fs = std::filesystem;

// RDAP domain object served for example.test. Tests compare the plain output with RdapToText of
// this same text, and the --json "rdap" member with it parsed, so any change here flows into every
// expectation.
const std::string kJson = R"({"objectClassName": "domain", "ldhName": "example.test",
  "status": ["active"], "events": [{"eventAction": "registration",
  "eventDate": "2001-02-03T04:05:06Z"}]})";

// Each test gets a fresh cache directory whose bootstrap data sends the "test" TLD to the loopback
// HTTPS server. The binary then finds its RDAP service without any bootstrap download.
class WhoisLookupRdapTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test before any files are written if the authority could not
        // be made.
        ASSERT_TRUE(authority.Valid());
        ASSERT_TRUE(server.Listening());
        // The process id plus a counter that rises on every SetUp give each test its own
        // directory, both within one run and across test processes running side by side.
        static int made = 0;
        cacheHome =
            fs::path(testing::TempDir()) /
            ("whois-lookup-rdap-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        // Clears anything left under the same name by an earlier run before the directories are
        // made.
        fs::remove_all(cacheHome);
        const fs::path rdapCache = cacheHome / "whois-desktop" / "rdap";
        fs::create_directories(rdapCache);
        // Bootstrap file with one service: the "test" TLD mapped to the server's /rdap/ base URL.
        // A query under any other TLD finds no RDAP service here.
        std::ofstream(rdapCache / "dns.json")
            << R"({"version": "1.0", "publication": "2099-01-01T00:00:00Z", "services": [)"
            << R"([["test"], [")" << server.Url("/rdap/") << R"("]]]})";
        // The refresh stamp is the current Unix time in seconds, so the cached bootstrap counts as
        // just refreshed and is not fetched again.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        std::ofstream(rdapCache / "dns.refreshed") << now.count() << "\n";
        // Answers 200 with kJson only at the path built from the /rdap/ base plus
        // "domain/example.test".
        server.Serve("/rdap/domain/example.test", test::Respond(200, kJson));
    }

    void TearDown() override
    {
        // A dns.failed file would mean a bootstrap refresh was tried and failed. Its absence backs
        // the claim that only the cached data was used. This runs after every test, including the
        // derived fixtures.
        EXPECT_FALSE(fs::exists(cacheHome / "whois-desktop" / "rdap" / "dns.failed"))
            << "no refresh was tried";
        fs::remove_all(cacheHome);
    }

    // Puts the binary's path first and points only XDG_CACHE_HOME at the test's directory. No RDAP
    // or port-43 choice is added here; each test passes its own.
    test::ChildResult Run(std::vector<std::string> arguments)
    {
        // The binary path must come first, since the tests' arguments start with options.
        arguments.insert(arguments.begin(), WHOIS_LOOKUP_PATH);
        return test::RunChild(arguments, {"XDG_CACHE_HOME=" + cacheHome.string()});
    }

    // Declared before server: members are built in declaration order, and server's initializer
    // calls authority.Issue. Swapping the two would use the authority before it exists.
    test::TestCertificateAuthority authority;
    // The certificate names localhost and both loopback addresses, so the HTTPS server's
    // certificate matches its host.
    test::LoopbackHttpsServer server{authority.Issue({"localhost", "127.0.0.1", "::1"})};
    fs::path cacheHome;
};

TEST_F(WhoisLookupRdapTest, PrintsTheRecordAsWhoisStyleLines)
{
    // The query is given with an upper-case label, yet the request target at 372 is all lower
    // case. The binary lowers it before asking.
    const test::ChildResult result =
        Run({"--rdap", "--ca-file", authority.CaFile(), "EXAMPLE.test"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string url = server.Url("/rdap/domain/example.test");
    // value_or("") makes a failed conversion compare as empty output, so the test then fails on
    // the mismatch instead of throwing.
    EXPECT_EQ(result.out, RdapToText(kJson, url).value_or(""));
    EXPECT_EQ(result.err, "");
    const auto requests = server.Requests();
    // Exactly one request: the record itself. A second one would mean the bootstrap was downloaded
    // despite being fresh.
    ASSERT_EQ(requests.size(), 1u) << "the record alone, no bootstrap file";
    EXPECT_EQ(requests[0].target, "/rdap/domain/example.test");
    EXPECT_TRUE(requests[0].Header("User-Agent").starts_with("whois-lookup/"));
}

// --json: one object a line, the same members for every way a lookup can end, and the same
// record whichever protocol answered.
const std::string kPort43Record = "Domain Name: EXAMPLE.TEST\r\n"
                                  "Creation Date: 2001-02-03T04:05:06Z\r\n"
                                  "Domain Status: ok https://icann.org/epp#ok\r\n" +
                                  std::string(100, '#') + "\r\n";

// Body the port-43 server sends. None sends an empty body, for cases where that server is not the
// one asked.
enum class Port43Answer { None, Record, NoMatch, Limited };

struct JsonCase : test::NamedCase {
    // Each "PORT" element is replaced with the whois server's real port before the run. The last
    // element is the query, which is checked at 427.
    std::vector<std::string> arguments; // "PORT" stands for the whois server's port
    Port43Answer answer;
    // Expected value of the "outcome" member. "answered" and "no-match" also decide exit status 0
    // at 451.
    const char* outcome;
    const char* protocol;     // empty: absent
    const char* recordDomain; // empty: an empty record
    // Whether the line must carry an "rdap" member holding the JSON as received.
    bool rdapMember;
    // Expected length of the "failures" array, one entry per server that could not answer.
    std::size_t failures;
};

class WhoisLookupJsonTest : public WhoisLookupRdapTest,
                            public testing::WithParamInterface<JsonCase> {};

TEST_P(WhoisLookupJsonTest, OneObjectALineForEveryEnding)
{
    const JsonCase& c = GetParam();
    std::string body;
    switch (c.answer) {
    case Port43Answer::None:
        break;
    case Port43Answer::Record:
        body = kPort43Record;
        break;
    case Port43Answer::NoMatch:
        body = "No match for \"EXAMPLE.TEST\".\r\n";
        break;
    case Port43Answer::Limited:
        body = "You have exceeded your quota of queries.\r\n";
        break;
    }
    test::LoopbackWhoisServer whois({test::Answer(body)}, 0, std::chrono::seconds{30}, "127.0.0.2");
    ASSERT_TRUE(whois.Listening());
    std::vector<std::string> arguments = {"--json", "--ca-file", authority.CaFile()};
    for (const std::string& argument : c.arguments) {
        // Only whole arguments equal to "PORT" are swapped, so a query or host that merely
        // contains that word stays as it is.
        arguments.push_back(argument == "PORT" ? std::to_string(whois.Port()) : argument);
    }

    const test::ChildResult result = Run(arguments);
    // The three asserts require exactly one line ending in a newline before it is parsed. An extra
    // line would make parse see trailing text.
    ASSERT_FALSE(result.out.empty()) << result.err;
    ASSERT_EQ(result.out.back(), '\n');
    ASSERT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line";
    const nlohmann::json line = nlohmann::json::parse(result.out);
    // The query is echoed exactly as given, i.e. the last argument of the case.
    EXPECT_EQ(line["query"], c.arguments.back());
    EXPECT_EQ(line["outcome"], c.outcome);
    // An empty protocol means the lookup never got text from any server, so "protocol" and "text"
    // must be absent, not null.
    if (*c.protocol != '\0') {
        EXPECT_EQ(line["protocol"], c.protocol);
        EXPECT_TRUE(line["server"].is_string());
        EXPECT_TRUE(line["text"].is_string());
    } else {
        EXPECT_FALSE(line.contains("protocol"));
        EXPECT_FALSE(line.contains("text"));
    }
    // "record" is present for every ending. It is an empty object when no domain was parsed
    // (no-match, limited, failed).
    ASSERT_TRUE(line["record"].is_object());
    if (*c.recordDomain != '\0') {
        EXPECT_EQ(line["record"]["domain"], c.recordDomain);
        EXPECT_EQ(line["record"]["created"], "2001-02-03T04:05:06Z");
        // Both the RDAP and port-43 cases expect the same created date and status list, so a
        // record's members do not depend on the protocol.
        EXPECT_EQ(line["record"]["status"], nlohmann::json::array({"ok"}));
    } else {
        EXPECT_TRUE(line["record"].empty());
    }
    EXPECT_EQ(line.contains("rdap"), c.rdapMember);
    if (c.rdapMember) {
        EXPECT_EQ(line["rdap"], nlohmann::json::parse(kJson)) << "the RDAP JSON as received";
    }
    ASSERT_TRUE(line["failures"].is_array());
    EXPECT_EQ(line["failures"].size(), c.failures) << line["failures"].dump();
    const bool answered =
        std::string(c.outcome) == "answered" || std::string(c.outcome) == "no-match";
    // Only "answered" and "no-match" exit 0. "limited" and "failed" exit 1.
    EXPECT_EQ(result.exitStatus, answered ? 0 : 1) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, WhoisLookupJsonTest,
    testing::Values(JsonCase{{"AnsweredOverRdap"},
                             {"--rdap", "example.test"},
                             Port43Answer::None,
                             "answered",
                             "rdap",
                             "example.test",
                             true,
                             0},
                    JsonCase{{"AnsweredOverPort43"},
                             {"--no-rdap", "-h", "127.0.0.2", "-p", "PORT", "example.test"},
                             Port43Answer::Record,
                             "answered",
                             "port43",
                             "example.test",
                             false,
                             0},
                    JsonCase{{"NoMatch"},
                             {"--no-rdap", "-h", "127.0.0.2", "-p", "PORT", "example.test"},
                             Port43Answer::NoMatch,
                             "no-match",
                             "port43",
                             "",
                             false,
                             0},
                    JsonCase{{"Limited"},
                             {"--no-rdap", "-h", "127.0.0.2", "-p", "PORT", "--iana-server",
                              "127.0.0.9", "example.test"},
                             Port43Answer::Limited,
                             "limited",
                             "port43",
                             "",
                             false,
                             1},
                    JsonCase{{"Failed"},
                             {"--no-rdap", "-h", "127.0.0.9", "-p", "PORT", "--iana-server",
                              "127.0.0.10", "example.test"},
                             Port43Answer::None,
                             "failed",
                             "",
                             "",
                             false,
                             2}),
    test::CaseName());

// The answer of one query never stands for the next: a query answered over port 43 after one
// answered over RDAP has its own text and no RDAP member.
TEST_F(WhoisLookupRdapTest, JsonOfOneQueryNeverStandsForTheNext)
{
    // Named other.test, so the comparison at 523 shows the second line carries its own server's
    // bytes.
    const std::string record = "Domain Name: other.test\r\n" + std::string(200, 'x') + "\r\n";
    // First answer: the port-43 server says the TLD is unsupported. Second answer: other.test's
    // record. With two connections and one RDAP request expected, example.test ends on RDAP and
    // other.test on port 43.
    test::LoopbackWhoisServer whois(
        {test::Answer("TLD is not supported.\r\n"), test::Answer(record)}, 0,
        std::chrono::seconds{30}, "127.0.0.1");
    ASSERT_TRUE(whois.Listening());

    // --jobs 1, so the two queries run one after the other and the second follows an RDAP answer.
    const test::ChildResult result =
        Run({"--json", "--jobs", "1", "--ca-file", authority.CaFile(), "-h", "127.0.0.1", "-p",
             std::to_string(whois.Port()), "example.test", "other.test"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::size_t end = result.out.find('\n');
    ASSERT_NE(end, std::string::npos);
    // Splits the output at the first newline: one JSON object per query, in argument order.
    const nlohmann::json first = nlohmann::json::parse(result.out.substr(0, end));
    const nlohmann::json second = nlohmann::json::parse(result.out.substr(end + 1));
    EXPECT_EQ(first["protocol"], "rdap");
    EXPECT_EQ(first["rdap"], nlohmann::json::parse(kJson));
    EXPECT_EQ(second["protocol"], "port43");
    EXPECT_EQ(second["text"], record);
    // No "rdap" member is carried over from the previous query.
    EXPECT_FALSE(second.contains("rdap"));
    EXPECT_EQ(whois.ConnectionCount(), 2u);
    // Only example.test reaches the RDAP server. The bootstrap's base URL has no route for
    // other.test's record.
    EXPECT_EQ(server.RequestCount(), 1u);
}

// A TLD with neither a whois server nor RDAP: IANA's record for it is what there is, after a
// line that says so, and the status says no record was found.
TEST_F(WhoisLookupRdapTest, TldWithoutServiceShowsIanasRecord)
{
    // Sample file read as bytes, so line endings stay exactly as stored.
    std::ifstream sample(std::string(WHOIS_SAMPLES_DIR) + "/whois.iana.org__eh.txt",
                         std::ios::binary);
    const std::string record{std::istreambuf_iterator<char>(sample),
                             std::istreambuf_iterator<char>()};
    // An empty read means the sample was not found, and the output comparison below would prove
    // nothing.
    ASSERT_FALSE(record.empty());
    // Acts as IANA. -p gives its port, and that port is also the one tried on 127.0.0.9.
    test::LoopbackWhoisServer iana({test::Answer(record)}, 0, std::chrono::seconds{30},
                                   "127.0.0.2");
    ASSERT_TRUE(iana.Listening());

    // Nothing listens on 127.0.0.9, the first server asked.
    const test::ChildResult result = Run({"-h", "127.0.0.9", "--iana-server", "127.0.0.2", "-p",
                                          std::to_string(iana.Port()), "example.eh"});
    // Exit 1 even though text is printed: IANA's record is not a record of the domain.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out,
              ".eh has no whois server and no RDAP service; IANA's record for it follows:\n" +
                  record);
    // The bootstrap data lists only "test", so .eh has no RDAP URL and the HTTPS server gets
    // nothing.
    EXPECT_EQ(server.RequestCount(), 0u);

    // Same lookup again with --json to check the outcome name and the text member.
    const test::ChildResult json = Run({"--json", "-h", "127.0.0.9", "--iana-server", "127.0.0.2",
                                        "-p", std::to_string(iana.Port()), "example.eh"});
    EXPECT_EQ(json.exitStatus, 1);
    const nlohmann::json line = nlohmann::json::parse(json.out);
    EXPECT_EQ(line["outcome"], "no-service");
    EXPECT_EQ(line["protocol"], "port43");
    EXPECT_EQ(line["server"], "127.0.0.2");
    // "text" holds the whole plain output, including the leading line that says IANA's record
    // follows.
    EXPECT_EQ(line["text"], result.out);
}

TEST_F(WhoisLookupRdapTest, ServerTheSystemDoesNotTrustIsRefusedWithTheReason)
{
    // No --ca-file, so the test authority is unknown to the system's trust store.
    const test::ChildResult result = Run({"--rdap", "example.test"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("no answer for \"example.test\""), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("RDAP localhost: certificate not trusted (unknown authority)"),
              std::string::npos)
        << result.err;
    // The handshake fails before any HTTP request, so the server counts none.
    EXPECT_EQ(server.RequestCount(), 0u);
}

// A server whose certificate is at fault in another way than its issuer, and the reason the
// command line gives for it.
struct CertificateFaultCase : test::NamedCase {
    bool selfSigned;
    // Used only when selfSigned is false. Expired gives both durations negative, NotValidYet gives
    // both positive.
    test::Validity validity;
    const char* reason;
};

class WhoisLookupCertificateTest : public WhoisLookupRdapTest,
                                   public testing::WithParamInterface<CertificateFaultCase> {};

TEST_P(WhoisLookupCertificateTest, IsRefusedWithTheReason)
{
    const CertificateFaultCase& row = GetParam();
    const std::vector<std::string> names = {"localhost", "127.0.0.1"};
    // Issued under the same authority as the main server unless self-signed, so the only fault is
    // the one in the row.
    test::LoopbackHttpsServer faulty(row.selfSigned ? authority.IssueSelfSigned(names)
                                                    : authority.Issue(names, row.validity));
    ASSERT_TRUE(faulty.Listening());
    // Overwrites the bootstrap so "test" now points at the faulty server instead of the fixture's.
    // TearDown still checks that no refresh was tried.
    std::ofstream(cacheHome / "whois-desktop" / "rdap" / "dns.json")
        << R"({"version": "1.0", "publication": "2099-01-01T00:00:00Z", "services": [)"
        << R"([["test"], [")" << faulty.Url("/rdap/") << R"("]]]})";

    // --ca-file is given, so an untrusted issuer cannot be the reason reported.
    const test::ChildResult result =
        Run({"--rdap", "--ca-file", authority.CaFile(), "example.test"});

    EXPECT_EQ(result.exitStatus, 1);
    // The trailing newline requires the reason to end the line, so a longer message with the same
    // start would not match.
    EXPECT_NE(result.err.find(std::string("RDAP localhost: ") + row.reason + "\n"),
              std::string::npos)
        << result.err;
    // Refused during the handshake, so no request arrives.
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
