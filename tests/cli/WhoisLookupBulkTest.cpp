// The real whois-lookup binary over lists of queries: registries on loopback addresses that
// count their clients' queries, reached through remembered routes, with their limits in the
// user's servers table.
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LoopbackWhoisServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace whois {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A registry that answers after `delay`, or with its limit text when asked more than
// `perSecond` times within a second; or always with its limit text.
struct Registry {
    std::string tld;
    std::string address;
    int perSecond = 0; // 0: no limit
    bool limitsForEver = false;
    std::chrono::milliseconds delay{50};
    bool published = true; // its limit is in the user's servers table
};

std::string RecordFor(const std::string& request)
{
    std::string query = request.substr(0, request.find('\r'));
    return "Domain Name: " + query + "\r\nRegistrar: Example Registrar\r\n" +
           std::string(100, '#') + "\r\n";
}

constexpr char kLimitText[] = "Please go away for 1 Seconds\r\n";

class Counting {
  public:
    explicit Counting(const Registry& registry, std::uint16_t port)
        : registry_(registry),
          server_(std::make_unique<test::LoopbackWhoisServer>(
              [this](std::size_t, const std::string& request) { return Respond(request); }, port,
              std::chrono::seconds{60}, registry.address.c_str()))
    {
    }

    test::LoopbackWhoisServer& Server() { return *server_; }
    int Refusals() const
    {
        const std::lock_guard lock(mutex_);
        return refusals_;
    }

  private:
    test::ConnectionScript Respond(const std::string& request)
    {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        while (!recent_.empty() && now - recent_.front() >= 1s) {
            recent_.pop_front();
        }
        recent_.push_back(now);
        const bool over =
            registry_.perSecond > 0 && static_cast<int>(recent_.size()) > registry_.perSecond;
        if (registry_.limitsForEver || over) {
            ++refusals_;
            return test::Answer(kLimitText);
        }
        test::ConnectionScript script = test::Answer(RecordFor(request));
        script.segments[0].pauseBefore = registry_.delay;
        return script;
    }

    Registry registry_;
    mutable std::mutex mutex_;
    std::deque<Clock::time_point> recent_;
    int refusals_ = 0;
    std::unique_ptr<test::LoopbackWhoisServer> server_;
};

class WhoisLookupBulkTest : public testing::Test {
  protected:
    void SetUp() override
    {
        static int made = 0;
        home = fs::path(testing::TempDir()) /
               ("whois-lookup-bulk-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        fs::remove_all(home);
        fs::create_directories(home / "cache" / "whois-desktop");
        fs::create_directories(home / "config" / "whois-desktop");
    }
    void TearDown() override { fs::remove_all(home); }

    // Starts the registries, remembers a route to each and publishes their limits.
    void Start(const std::vector<Registry>& list)
    {
        registries = list;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        std::ofstream routes(home / "cache" / "whois-desktop" / "whois-servers.tsv");
        std::ofstream table(home / "config" / "whois-desktop" / "servers.tsv");
        table << "hosts\ttlds\tcharset\tlimits\tdate_offset\tsource\n";
        for (const Registry& registry : registries) {
            servers.push_back(std::make_unique<Counting>(registry, port));
            ASSERT_TRUE(servers.back()->Server().Listening());
            port = servers.back()->Server().Port();
            routes << registry.tld << "\twhois\t" << registry.address << "\t" << now << "\n";
            if (registry.perSecond > 0 && registry.published) {
                table << registry.address << "\t-\t-\t" << registry.perSecond
                      << "/1s\t-\tthe test's registry\n";
            }
        }
    }

    test::ChildResult Run(std::vector<std::string> arguments, const std::string& list,
                          test::ChildStdout to = {})
    {
        const fs::path file = home / "list.txt";
        std::ofstream(file) << list;
        arguments.insert(arguments.begin(), {WHOIS_LOOKUP_PATH, "--no-rdap", "-p",
                                             std::to_string(port), "--file", file.string()});
        return test::RunChild(arguments,
                              {"XDG_CACHE_HOME=" + (home / "cache").string(),
                               "XDG_CONFIG_HOME=" + (home / "config").string()},
                              60s, to);
    }

    // The largest number of one registry's connections open at once (from its accepting one to
    // its last byte, which the client waits for), and of its requests within any one second.
    static std::pair<int, int> Busiest(test::LoopbackWhoisServer& server)
    {
        std::vector<test::ConnectionRecord> records;
        for (std::size_t i = 0; i < server.ConnectionCount(); ++i) {
            records.push_back(server.Connection(i));
        }
        int open = 0;
        int perSecond = 0;
        for (const test::ConnectionRecord& record : records) {
            open = std::max<int>(open, static_cast<int>(std::count_if(
                                           records.begin(), records.end(), [&](const auto& other) {
                                               return other.acceptedAt <= record.acceptedAt &&
                                                      other.lastByteSentAt > record.acceptedAt;
                                           })));
            perSecond = std::max<int>(
                perSecond, static_cast<int>(std::count_if(
                               records.begin(), records.end(), [&](const auto& other) {
                                   return other.requestLineAt >= record.requestLineAt &&
                                          other.requestLineAt < record.requestLineAt + 1s;
                               })));
        }
        return {open, perSecond};
    }

    fs::path home;
    std::uint16_t port = 0;
    std::vector<Registry> registries;
    std::vector<std::unique_ptr<Counting>> servers;
};

// Queries over three registries, their order mixed: each registry sees at most two
// connections at once and no more queries a second than it publishes, so none refuses; the
// answers come out in the order of the list.
TEST_F(WhoisLookupBulkTest, ListIsPacedPerServerAndAnsweredInOrder)
{
    Start({{"tlda", "127.0.0.10", 5}, {"tldb", "127.0.0.11", 5}, {"tldc", "127.0.0.12", 0}});
    std::string list = "# a list\n\n";
    std::string expected;
    for (int i = 0; i < 12; ++i) {
        for (const char* tld : {"tlda", "tldb", "tldc"}) {
            const std::string query = "name" + std::to_string(i) + "." + tld;
            list += query + "\n";
            expected += (expected.empty() ? "" : "\n") + RecordFor(query);
        }
    }

    const auto started = Clock::now();
    const test::ChildResult result = Run({"--jobs", "8"}, list);
    const auto took = Clock::now() - started;
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "") << "no status line off a terminal";
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const auto [open, perSecond] = Busiest(servers[i]->Server());
        EXPECT_LE(open, 2) << registries[i].tld;
        EXPECT_EQ(servers[i]->Refusals(), 0) << registries[i].tld;
        if (registries[i].perSecond > 0) {
            EXPECT_LE(perSecond, registries[i].perSecond) << registries[i].tld;
        }
        EXPECT_EQ(servers[i]->Server().ConnectionCount(), 12u) << registries[i].tld;
    }
    EXPECT_GE(took, 2s) << "12 queries at 5 a second take two seconds and more";
    EXPECT_LT(took, 6s);
}

// A registry that refuses once, saying how long to wait, is waited out and asked again; one
// that refuses for ever is asked three times, and its query ends as limited.
TEST_F(WhoisLookupBulkTest, RefusingRegistriesAreWaitedOutOrGivenUpOnAfterThreeAttempts)
{
    // Two queries at once to a registry that takes one a second and does not say so: the
    // second is refused.
    Start({{"tlda", "127.0.0.10", 1, false, 50ms, false}, {"tldb", "127.0.0.11", 0, true}});

    const auto started = Clock::now();
    const test::ChildResult result = Run({"--jobs", "4"}, "one.tlda\ntwo.tlda\nthree.tldb\n");
    const auto took = Clock::now() - started;
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, RecordFor("one.tlda") + "\n" + RecordFor("two.tlda") + "\n" + kLimitText)
        << result.err;
    EXPECT_NE(result.err.find("limited: no record for \"three.tldb\""), std::string::npos)
        << result.err;
    EXPECT_EQ(servers[0]->Server().ConnectionCount(), 2u + servers[0]->Refusals());
    EXPECT_GE(servers[0]->Refusals(), 1);
    EXPECT_EQ(servers[1]->Server().ConnectionCount(), 3u) << "three attempts in all";
    EXPECT_GE(took, 2s) << "each refusal's wait is kept";
}

// While a list runs, a status line on a terminal says how it goes; never in a pipe, nor
// with --quiet.
struct StatusCase : test::NamedCase {
    bool terminal;
    bool quiet;
    bool shown;
};

class WhoisLookupStatusTest : public WhoisLookupBulkTest,
                              public testing::WithParamInterface<StatusCase> {};

TEST_P(WhoisLookupStatusTest, StatusLineOnlyOnATerminal)
{
    Start({{"tlda", "127.0.0.10", 0}});
    std::vector<std::string> arguments = {"--jobs", "2"};
    if (GetParam().quiet) {
        arguments.push_back("--quiet");
    }
    test::ChildStdout to;
    to.errTerminal = GetParam().terminal;
    const test::ChildResult result = Run(arguments, "a.tlda\nb.tlda\nc.tlda\n", to);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const bool shown =
        result.err.find("3/3 done, 3 answered, 0 limited, 0 failed") != std::string::npos;
    EXPECT_EQ(shown, GetParam().shown) << result.err;
    if (!GetParam().shown) {
        EXPECT_EQ(result.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WhoisLookupStatusTest,
                         testing::Values(StatusCase{{"Terminal"}, true, false, true},
                                         StatusCase{{"TerminalQuiet"}, true, true, false},
                                         StatusCase{{"Pipe"}, false, false, false}),
                         test::CaseName());

// A slow answer early in the list holds back the fast ones after it, which are written as
// soon as it is.
TEST_F(WhoisLookupBulkTest, LaterAnswersWaitForEarlierOnes)
{
    Start({{"slow", "127.0.0.10", 0, false, 600ms}, {"fast", "127.0.0.11", 0, false, 10ms}});
    const test::ChildResult result = Run({"--jobs", "4"}, "a.slow\nb.fast\nc.fast\nd.slow\n");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, RecordFor("a.slow") + "\n" + RecordFor("b.fast") + "\n" +
                              RecordFor("c.fast") + "\n" + RecordFor("d.slow"));
}

TEST_F(WhoisLookupBulkTest, QueriesFromArgumentsComeFirstAndBadLinesAreRefused)
{
    Start({{"tlda", "127.0.0.10", 0}});
    const test::ChildResult result =
        Run({"--jobs", "2", "first.tlda"}, "second.tlda\nbad\x1b[2Jline.tlda\n   \n#x\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, RecordFor("first.tlda") + "\n" + RecordFor("second.tlda"));
    EXPECT_NE(result.err.find("holds a control character; nothing was sent"), std::string::npos)
        << result.err;
    EXPECT_EQ(servers[0]->Server().ConnectionCount(), 2u);
}

} // namespace
} // namespace whois
