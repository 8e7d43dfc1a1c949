// The remembered routes as the file holds them: which lines count, and what a write leaves.
#include "lookup/RouteCache.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace whois {
namespace {

using namespace std::chrono_literals;

// A fixed "now", and the file's time for an entry stored an hour before it.
const RouteCache::Clock::time_point kNow{std::chrono::seconds(1'800'000'000)};
// With kNow at 1,800,000,000 seconds, an hour earlier is 1,800,000,000 − 3,600 = 1,799,996,400.
// The file stores that time as plain decimal seconds, and the cache should accept a line carrying
// it as recent.
const std::string kAnHourAgo = "1799996400";

// The process id in the name keeps files of separate test processes apart. The case name keeps the
// rows of one run apart.
std::string FileFor(const std::string& name)
{
    return testing::TempDir() + "route-cache-" + name + "-" + std::to_string(::getpid()) + ".tsv";
}

void Write(const std::string& file, const std::string& text)
{
    // Binary mode writes the "\r\n" and raw bytes of some rows unchanged. The temporary stream
    // closes at the end of the statement, so the text is on disk before the cache opens the file.
    std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The server that rows expect for "io" when the line is read as a port 43 route.
const RememberedRoute kNicIo{RememberedRoute::Kind::Port43, "whois.nic.io"};
const RememberedRoute kRdapFirst{RememberedRoute::Kind::RdapFirst, {}};

// file is the whole text written before the cache is built. route is std::nullopt when the line
// for "io" must be rejected.
struct LineCase : test::NamedCase {
    std::string file;
    std::optional<RememberedRoute> route; // remembered for "io"
};

class RouteCacheLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(RouteCacheLineTest, ReadsOnlyWellFormedRecentLines)
{
    const LineCase& c = GetParam();
    const std::string file = FileFor(c.name);
    Write(file, c.file);
    // The clock returns kNow, so a line's age is judged against a fixed moment rather than the
    // wall clock.
    EXPECT_EQ(RouteCache(file, [] { return kNow; }).RouteFor("io"), c.route);
    std::remove(file.c_str());
}

// Accepted lines are tab-separated: tld, kind ("whois" or "rdap"), server, time. Accepted variants
// include "\r\n", a missing final line end and spaces before the time. The second column alone
// sets the kind: a whois line whose server is "rdap" stays a port 43 route. OlderThanADay is
// 1,800,000,000 − 1,799,900,000 = 100,000 s old, more than 86,400. FromTheFuture lies 100,000,000
// s ahead. Both are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteCacheLineTest,
    testing::Values(
        LineCase{"Entry", "io\twhois\twhois.nic.io\t" + kAnHourAgo + "\n", kNicIo},
        LineCase{"RdapFirst", "io\trdap\t-\t" + kAnHourAgo + "\n", kRdapFirst},
        LineCase{"LastLineWithoutLineEnd", "io\twhois\twhois.nic.io\t" + kAnHourAgo, kNicIo},
        LineCase{"AmongOthers",
                 "de\twhois\twhois.denic.de\t" + kAnHourAgo + "\nio\twhois\twhois.nic.io\t" +
                     kAnHourAgo + "\r\nxyz\twhois\twhois.nic.xyz\t" + kAnHourAgo + "\n",
                 kNicIo},
        LineCase{"SpacesBeforeTheTime", "io\twhois\twhois.nic.io\t  " + kAnHourAgo + "\n", kNicIo},
        LineCase{"UnknownKind", "io\tgopher\twhois.nic.io\t" + kAnHourAgo + "\n", std::nullopt},
        LineCase{"ServerNamedLikeTheRdapKind", "io\twhois\trdap\t" + kAnHourAgo + "\n",
                 RememberedRoute{RememberedRoute::Kind::Port43, "rdap"}},
        LineCase{"LineWithoutAKind", "io\twhois.nic.io\t" + kAnHourAgo + "\n", std::nullopt},
        LineCase{"MissingTime", "io\twhois\twhois.nic.io\n", std::nullopt},
        LineCase{"TimeNotANumber", "io\twhois\twhois.nic.io\tyesterday\n", std::nullopt},
        LineCase{"SpaceInTheServer", "io\twhois\twhois nic.io\t" + kAnHourAgo + "\n", std::nullopt},
        LineCase{"EmptyServer", "io\twhois\t\t" + kAnHourAgo + "\n", std::nullopt},
        LineCase{"OlderThanADay", "io\twhois\twhois.nic.io\t1799900000\n", std::nullopt},
        LineCase{"FromTheFuture", "io\twhois\twhois.nic.io\t1900000000\n", std::nullopt},
        LineCase{"NotOurFile",
                 "\x7F"
                 "ELF\x02\x01\x01",
                 std::nullopt}),
    test::CaseName());

TEST(RouteCacheTest, RememberedRoutesAreReadBackAndForgotten)
{
    const std::string file = FileFor("write");
    // Removing a leftover file first keeps entries from an earlier run out of the exact text
    // compared below.
    std::remove(file.c_str());
    RouteCache cache(file, [] { return kNow; });
    cache.Remember("io", kNicIo);
    cache.Remember("xyz", kRdapFirst);
    // Each Remember has already written the file by now, stamping both entries with kNow's
    // 1800000000 seconds.
    EXPECT_EQ(Read(file), "io\twhois\twhois.nic.io\t1800000000\nxyz\trdap\t-\t1800000000\n");
    cache.Forget("io");
    // Forgetting "io" leaves the "xyz" entry readable, as the next line checks.
    EXPECT_EQ(cache.RouteFor("io"), std::nullopt);
    EXPECT_EQ(cache.RouteFor("xyz"), kRdapFirst);
    std::remove(file.c_str());
    // Writing also leaves a ".lock" file beside the cache file, so it is removed too.
    std::remove((file + ".lock").c_str());
}

// Copies of the program remembering routes at the same moment, each reading, merging and
// replacing the file: none may drop another's entry.
TEST(RouteCacheTest, CopiesRememberingAtOnceKeepEveryEntry)
{
    const std::string file = FileFor("copies");
    std::remove(file.c_str());
    constexpr int kCopies = 30;
    // A start gate: reading start[0] returns end of file only after every process holding start[1]
    // has closed it.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> copies;
    for (int i = 0; i < kCopies; ++i) {
        const pid_t copy = ::fork();
        ASSERT_GE(copy, 0);
        if (copy == 0) {
            // Every copy starts when the pipe is closed, all at once.
            ::close(start[1]);
            char ignored = 0;
            // A read of 0 means end of file, not a stray byte. Any other result makes the copy
            // exit with 1.
            const bool started = ::read(start[0], &ignored, 1) == 0;
            const std::string tld = "tld" + std::to_string(i);
            RouteCache(file, [] {
                return kNow;
            }).Remember(tld, RememberedRoute{RememberedRoute::Kind::Port43, "whois.nic." + tld});
            ::_exit(started ? 0 : 1);
        }
        copies.push_back(copy);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t copy : copies) {
        int status = 0;
        ASSERT_EQ(::waitpid(copy, &status, 0), copy);
        // Exit status 0 means the copy passed the gate and its Remember returned.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // A fresh cache reads the file only after every copy has exited. Each of the 30 tlds must come
    // back with its own server. Any entry lost while copies replaced the file lowers kept.
    const RouteCache cache(file, [] { return kNow; });
    int kept = 0;
    for (int i = 0; i < kCopies; ++i) {
        const std::string tld = "tld" + std::to_string(i);
        const RememberedRoute route{RememberedRoute::Kind::Port43, "whois.nic." + tld};
        kept += cache.RouteFor(tld) == route ? 1 : 0;
    }
    EXPECT_EQ(kept, kCopies);
    std::remove(file.c_str());
    std::remove((file + ".lock").c_str());
}

} // namespace
} // namespace whois
