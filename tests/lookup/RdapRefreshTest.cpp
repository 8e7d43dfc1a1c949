// The session's RDAP bootstrap data in a cache directory of the test's own, refreshed from
// the loopback server: in the background when due, kept out when bad, waited for only by a
// lookup for a TLD the data does not know.
#include "RdapLookupFixture.h"

#include "support/CaseName.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

namespace whois {
namespace {

namespace fs = std::filesystem;

// The clock's time `offset` from now, as a bootstrap file's publication.
std::string PublishedIn(std::chrono::seconds offset)
{
    // Converts now plus offset to calendar time in UTC and formats it like a bootstrap publication
    // stamp; an offset of -48h gives a stamp two days in the past.
    const std::time_t at =
        std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + offset);
    std::tm parts{};
    ::gmtime_r(&at, &parts);
    char text[32];
    // The stamp is 20 characters plus the terminator, well within the 32-byte buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Each test gets its own cache root under XDG_CACHE_HOME, seeded with oldFile, so the session
// begins with data that knows only test1.
class RdapRefreshTest : public RdapLookupTest {
  protected:
    void SetUp() override
    {
        RdapLookupTest::SetUp();
        // The counter, together with the process id, gives each test in this process a different
        // directory, such as rdap-refresh-<pid>-1 and then -2.
        static int made = 0;
        cacheHome = fs::path(testing::TempDir()) /
                    ("rdap-refresh-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
        // Clears anything left by an earlier run that produced the same path.
        fs::remove_all(cacheHome);
        fs::create_directories(Cache());
        // The old value is kept so TearDown can restore the environment for the tests that follow
        // in this process.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) {
            oldCacheHome = old;
        }
        ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        Write("dns.json", oldFile);
    }

    void TearDown() override
    {
        // Restores XDG_CACHE_HOME, or removes it if it was unset before; the session is then ended
        // before the directory it reads and writes is removed.
        if (oldCacheHome) {
            ::setenv("XDG_CACHE_HOME", oldCacheHome->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
        session.reset();
        fs::remove_all(cacheHome);
        RdapLookupTest::TearDown();
    }

    fs::path Cache() const { return cacheHome / "whois-desktop" / "rdap"; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the session reads it.
        std::ofstream(Cache() / name, std::ios::binary) << bytes;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream file(Cache() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // Unix seconds of the moment `ago` before now; 48h gives now minus 172800.
    static std::int64_t SecondsAgo(std::chrono::seconds ago)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   (std::chrono::system_clock::now() - ago).time_since_epoch())
            .count();
    }

    // The last successful refresh, `ago`.
    void RefreshedAgo(std::chrono::seconds ago) const
    {
        // The tests treat a stamp 48h old as a refresh that is due, and one 1h old as one that is
        // not.
        Write("dns.refreshed", std::to_string(SecondsAgo(ago)) + "\n");
    }

    // The session reads its data from the cache and refreshes it from the loopback server.
    LookupSession::Options CacheOptions() const
    {
        // Options() sets a fixed directory; clearing it makes the session read the bootstrap data
        // from the cache and fetch refreshes from rdap.Url("/bootstrap/").
        LookupSession::Options options = Options();
        options.rdapDirectory.reset();
        return options;
    }

    // Replaces the served bootstrap file, with an optional delay and status, and serves records
    // for a.test1 and b.test2 under rdapBase, which is the base URL both oldFile and newFile use.
    void ServeBootstrap(std::string file, std::chrono::milliseconds delay = {}, int status = 200)
    {
        HttpsReply reply = Respond(status, std::move(file), "application/json");
        reply.delay = delay;
        rdap.Serve("/bootstrap/dns.json", reply);
        rdap.Serve("/rdap/domain/a.test1", Respond(200, DomainJson("a.test1")));
        rdap.Serve("/rdap/domain/b.test2", Respond(200, DomainJson("b.test2")));
    }

    // Counts only bootstrap fetches, so record requests to the same server do not affect the
    // count.
    std::size_t BootstrapFetches() const
    {
        std::size_t count = 0;
        for (const auto& request : rdap.Requests()) {
            count += request.target == "/bootstrap/dns.json" ? 1 : 0;
        }
        return count;
    }

    // Runs the query `query`; how long the lookup took, or nothing when it did not end.
    std::optional<std::chrono::milliseconds> Timed(const char* query)
    {
        // The query is set before the clock starts; steady_clock measures the whole lookup,
        // including any wait for a refresh.
        boxes.query = query;
        const auto start = std::chrono::steady_clock::now();
        if (!Run()) {
            return std::nullopt;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
    }

    std::string RecordShown(const std::string& name) const
    {
        return Shown(DomainJson(name), rdap.Url("/rdap/domain/" + name));
    }

    // One line for the TLD's whois-servers.net name and one for kIana, the result shown when the
    // resolver knows neither name.
    static std::string NoPort43(const std::string& tld)
    {
        return tld + ".whois-servers.net: 找不到该服务器名称\n" + kIana + ": 找不到该服务器名称\n";
    }

    fs::path cacheHome;
    std::optional<std::string> oldCacheHome;
    // newFile adds test2 and has a later publication than oldFile (1h ago versus 48h ago), so a
    // refresh may replace oldFile with it.
    std::string oldFile = BootstrapJson({{{"test1"}, rdapBase}}, PublishedIn(-48h));
    std::string newFile =
        BootstrapJson({{{"test1"}, rdapBase}, {{"test2"}, rdapBase}}, PublishedIn(-1h));
};

TEST_F(RdapRefreshTest, DueRefreshRunsBehindTheLookupAndAddsATld)
{
    RefreshedAgo(std::chrono::hours{48});
    // The 1.5 s delay makes the refresh outlast the lookup, so a lookup that finishes in under 1 s
    // did not wait for it.
    ServeBootstrap(newFile, 1500ms);
    Start(CacheOptions());

    const auto took = Timed("a.test1");
    ASSERT_TRUE(took);
    EXPECT_LT(*took, 1s) << "the lookup does not wait for the refresh";
    EXPECT_EQ(boxes.result, RecordShown("a.test1"));

    // dns.json changes only after the lookup has ended, so the loop keeps running for the
    // background refresh.
    ASSERT_TRUE(loop.RunUntil([&] { return Read("dns.json") == newFile; }, kDeadline));
    std::int64_t stamp = 0;
    const std::string refreshed = Read("dns.refreshed");
    // from_chars stops at the newline; the stamp must be within the last minute, which shows the
    // refresh rewrote dns.refreshed.
    std::from_chars(refreshed.data(), refreshed.data() + refreshed.size(), stamp);
    EXPECT_GE(stamp, SecondsAgo(std::chrono::seconds{60}));

    ASSERT_TRUE(Timed("b.test2"));
    EXPECT_EQ(boxes.result, RecordShown("b.test2"));
    // The b.test2 lookup uses the refreshed data without fetching again, so there is still exactly
    // one fetch.
    EXPECT_EQ(BootstrapFetches(), 1u);
    const auto requests = rdap.Requests();
    const auto fetch = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.target == "/bootstrap/dns.json";
    });
    ASSERT_NE(fetch, requests.end());
    // The fetch identifies itself with the program name that Options() passes to ProgramOptions.
    EXPECT_TRUE(fetch->Header("User-Agent").starts_with("whois-desktop/"));
}

// Even with a refresh due, a port 43 answer ends the lookup, so the RDAP server receives no
// request of any kind.
TEST_F(RdapRefreshTest, NothingIsFetchedWhenPort43Answers)
{
    RefreshedAgo(std::chrono::hours{48});
    ServeBootstrap(newFile);
    const std::string record = AnswerOf(300);
    resolver.Add("test1.whois-servers.net", "127.0.0.2");
    Whois("127.0.0.2", {Answer(record)});
    Start(CacheOptions());

    ASSERT_TRUE(Timed("a.test1"));
    EXPECT_EQ(boxes.result, record);
    EXPECT_EQ(rdap.RequestCount(), 0u);
}

// `file` may contain BASE, OLDER and NOW, which the test replaces before serving it; `status` is
// the HTTP status sent with it.
struct BadRefreshCase : test::NamedCase {
    std::string file;
    int status;
};

class RdapBadRefreshTest : public RdapRefreshTest,
                           public testing::WithParamInterface<BadRefreshCase> {};

TEST_P(RdapBadRefreshTest, IsKeptOutUntilAGoodFileComes)
{
    RefreshedAgo(std::chrono::hours{48});
    // OLDER becomes 72h ago, which is earlier than oldFile's 48h; NOW becomes the present moment.
    std::string file = ReplaceAll(GetParam().file, "BASE", rdapBase);
    file = ReplaceAll(file, "OLDER", PublishedIn(-72h));
    file = ReplaceAll(file, "NOW", PublishedIn(0s));
    ServeBootstrap(file, {}, GetParam().status);
    Start(CacheOptions());

    ASSERT_TRUE(Timed("a.test1"));
    EXPECT_EQ(boxes.result, RecordShown("a.test1"));
    // dns.failed records the failed refresh, while dns.json keeps oldFile.
    ASSERT_TRUE(loop.RunUntil([&] { return fs::exists(Cache() / "dns.failed"); }, kDeadline));
    EXPECT_EQ(Read("dns.json"), oldFile);

    // The TLD the bad file would add is still unknown, and the lookup does not wait.
    const auto took = Timed("b.test2");
    ASSERT_TRUE(took);
    EXPECT_LT(*took, 1s);
    // With a failure just recorded, no refresh is due, so b.test2 fails at once without a second
    // fetch.
    EXPECT_EQ(boxes.result, NoPort43("test2"));
    EXPECT_EQ(BootstrapFetches(), 1u);

    // Past the hour, the next fetch brings a good file, and it is taken.
    Write("dns.failed", std::to_string(SecondsAgo(std::chrono::hours{2})) + "\n");
    ServeBootstrap(newFile);
    ASSERT_TRUE(Timed("b.test2"));
    EXPECT_EQ(boxes.result, RecordShown("b.test2"));
    EXPECT_EQ(Read("dns.json"), newFile);
    EXPECT_EQ(BootstrapFetches(), 2u);
}

// Each file is refused for a different reason: it is not JSON, it lacks a publication, it is older
// than the file in use, it is dated far ahead (and would also move test1 elsewhere), it has no
// services, or the server returns status 500.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdapBadRefreshTest,
    testing::Values(
        BadRefreshCase{{"NotJson"}, "<html>maintenance</html>", 200},
        BadRefreshCase{{"NotABootstrapFile"}, R"({"version": "1.0", "services": []})", 200},
        BadRefreshCase{{"OlderThanTheOneInUse"},
                       R"({"version": "1.0", "publication": "OLDER",
                           "services": [[["test1"], ["BASE"]], [["test2"], ["BASE"]]]})",
                       200},
        BadRefreshCase{{"PublishedFarAhead"},
                       R"({"version": "1.0", "publication": "2999-01-01T00:00:00Z",
                           "services": [[["test1"], ["https://elsewhere.example/"]],
                                        [["test2"], ["BASE"]]]})",
                       200},
        BadRefreshCase{
            {"NoServices"}, R"({"version": "1.0", "publication": "NOW", "services": []})", 200},
        BadRefreshCase{{"ServerError"}, "", 500}),
    test::CaseName());

TEST_F(RdapRefreshTest, UnknownTldWaitsForTheDueRefresh)
{
    RefreshedAgo(std::chrono::hours{48});
    ServeBootstrap(newFile, 600ms);
    Start(CacheOptions());

    const auto took = Timed("b.test2");
    ASSERT_TRUE(took);
    // The 50 ms below the 600 ms delay leaves room for timer slack; only one outcome shows that
    // the lookup ended once, after the refresh arrived.
    EXPECT_GE(*took, 550ms);
    EXPECT_EQ(boxes.result, RecordShown("b.test2"));
    EXPECT_EQ(observer.finished.size(), 1u);
}

TEST_F(RdapRefreshTest, UnknownTldWaitsNoLongerThanTheBound)
{
    RefreshedAgo(std::chrono::hours{48});
    ServeBootstrap(newFile, 2s);
    LookupSession::Options options = CacheOptions();
    // The wait is capped at 300 ms, well short of the 2 s delay, so the lookup gives up before the
    // new data arrives.
    options.limits.rdapRefreshWait = 300ms;
    Start(std::move(options));

    const auto took = Timed("b.test2");
    ASSERT_TRUE(took);
    EXPECT_GE(*took, 280ms);
    EXPECT_LT(*took, 1500ms);
    EXPECT_EQ(boxes.result, NoPort43("test2"));
    EXPECT_EQ(Outcome().ending, LookupEnding::Failed);
    for (const ExchangeReport& report : observer.ended) {
        EXPECT_FALSE(IsRdapStep(report.step)) << "no RDAP server was asked";
    }

    // The refresh lands later (its waiters run as it lands); the lookup that gave up stays
    // ended.
    ASSERT_TRUE(loop.RunUntil([&] { return Read("dns.json") == newFile; }, kDeadline));
    EXPECT_EQ(observer.finished.size(), 1u);
    // The late refresh neither ends that lookup again nor writes to the result box a second time.
    EXPECT_EQ(boxes.resultWrites, 1);
    ASSERT_TRUE(Timed("b.test2"));
    EXPECT_EQ(boxes.result, RecordShown("b.test2"));
}

TEST_F(RdapRefreshTest, NewQueryDuringTheWaitIsLeftAloneByTheRefresh)
{
    RefreshedAgo(std::chrono::hours{48});
    ServeBootstrap(newFile, 800ms);
    Start(CacheOptions());

    // b.test2 waits for the due refresh; Timed then replaces it with a.test1, which is known and
    // finishes first.
    boxes.query = "b.test2";
    session->RunQuery();
    ASSERT_TRUE(Timed("a.test1"));
    EXPECT_EQ(boxes.result, RecordShown("a.test1"));

    ASSERT_TRUE(loop.RunUntil([&] { return Read("dns.json") == newFile; }, kDeadline));
    EXPECT_EQ(boxes.result, RecordShown("a.test1"));
    // When the refresh lands, the abandoned b.test2 lookup is not resumed: the result box, the
    // single outcome and the single fetch are unchanged.
    EXPECT_EQ(observer.finished.size(), 1u);
    EXPECT_EQ(BootstrapFetches(), 1u);
    EXPECT_FALSE(session->InFlight());
}

TEST_F(RdapRefreshTest, SessionEndsWhileTheRefreshIsUnderWay)
{
    RefreshedAgo(std::chrono::hours{48});
    ServeBootstrap(newFile, 2s);
    Start(CacheOptions());

    ASSERT_TRUE(Timed("a.test1"));
    ASSERT_TRUE(loop.RunUntil([&] { return BootstrapFetches() == 1; }, kDeadline));
    // The session is destroyed while the 2 s reply is still pending; its connection must close and
    // neither dns.json nor dns.failed may be written.
    session.reset();
    EXPECT_TRUE(rdap.WaitForNoOpenConnection());
    EXPECT_EQ(Read("dns.json"), oldFile);
    EXPECT_FALSE(fs::exists(Cache() / "dns.failed"));
}

TEST_F(RdapRefreshTest, UnknownTldDoesNotWaitWhenNoRefreshIsDue)
{
    // One hour since the last refresh is not due, so the unknown TLD fails without waiting and
    // without any request.
    RefreshedAgo(std::chrono::hours{1});
    ServeBootstrap(newFile);
    Start(CacheOptions());

    const auto took = Timed("b.test2");
    ASSERT_TRUE(took);
    EXPECT_LT(*took, 1s);
    EXPECT_EQ(boxes.result, NoPort43("test2"));
    EXPECT_EQ(rdap.RequestCount(), 0u);
}

} // namespace
} // namespace whois
