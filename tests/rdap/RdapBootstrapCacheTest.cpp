/*
 * Checks where the RDAP bootstrap cache lives, which bootstrap file it loads for each registry,
 * and when it writes or refuses a refreshed one. TemporaryHome gives each test its own temporary
 * root with HOME and XDG_CACHE_HOME pointed into it, so CacheDirectory and
 * RdapBootstrapCache::Default resolve there. The cache tests build domain files with DomainFile
 * and pass them to StoreRefreshed at the fixed clock kNow. They then read the result back through
 * LoadCached, LoadDirectory and the raw bytes on disk. Refresh timing is driven separately through
 * NoteRefreshed, NoteRefreshFailed and RefreshDue.
 */
#include "rdap/RdapBootstrapCache.h"

#include "files/CacheDirectory.h"
#include "rdap/BuiltInRdapData.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace whois {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Urls = std::vector<std::string>;

// The clock of the tests that store files: 2030-01-01T12:00:00Z.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'893'499'200));

// Sets the default size of DomainFile and the entry counts of the half-size cases below.
std::size_t BuiltInDomainEntries()
{
    return BuiltInBootstrap(RdapRegistry::Domain).EntryCount();
}

// A domain file published at `publication` that sends ".test" to `server`, and `others`
// made-up names to a server of their own (as many as the built-in file serves, unless told).
std::string DomainFile(std::string_view publication, std::string_view server,
                       std::size_t others = BuiltInDomainEntries())
{
    std::string names;
    for (std::size_t i = 0; i < others; ++i) {
        // Builds the quoted name list; for three others it is "other0", "other1", "other2".
        names += (i == 0 ? "\"other" : ", \"other") + std::to_string(i) + '"';
    }
    // The first service maps just "test" to the given server, which is what lookups of "a.test"
    // later find.
    std::string services = R"([["test"], [")" + std::string(server) + R"("]])";
    // With zero others the second service is left out, so the file holds only the ".test" entry.
    if (others > 0) {
        services += R"(, [[)" + names + R"(], ["https://others.example/"]])";
    }
    return R"({"version": "1.0", "publication": ")" + std::string(publication) +
           R"(", "services": [)" + services + "]}";
}

std::string Contents(const fs::path& path)
{
    // Reading as binary keeps the bytes exact for comparison with what was stored; a file that
    // cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void Write(const fs::path& path, std::string_view bytes)
{
    // The temporary stream truncates any existing file and is flushed and closed at the end of
    // this statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory per test, with HOME and XDG_CACHE_HOME pointing into it and put back after.
class TemporaryHome : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer of pattern, which
        // then holds the created directory's name.
        std::string pattern = (fs::temp_directory_path() / "rdap-cache-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // Both variables are recorded before being overwritten, an unset one as nullopt, so
        // TearDown can restore the exact prior state.
        Save("HOME");
        // Neither root/home nor root/cache is created here, which lets a test put a plain file
        // where the cache directory would go.
        Save("XDG_CACHE_HOME");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    }

    void TearDown() override
    {
        // A variable that was absent before the test is unset again rather than left pointing into
        // the removed root.
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& Root() const { return root_; }

  private:
    void Save(const std::string& name)
    {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    fs::path root_;
    // Each variable's name with its value before the test, nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// '+' marks a path made absolute under the temporary root; nullptr unsets or means none.
struct DirectoryCase : test::NamedCase {
    const char* xdgCacheHome;
    const char* home;
    // The directory CacheDirectory should return, or nullptr when it should return none.
    const char* expected;
};

class CacheDirectoryTest : public TemporaryHome, public testing::WithParamInterface<DirectoryCase> {
  protected:
    std::string Path(const char* text) const
    {
        // "+xdg" becomes <root>/xdg, while "xdg" and "" pass through unchanged as relative and
        // empty values.
        return text[0] == '+' ? (Root() / (text + 1)).string() : std::string(text);
    }
    void Set(const char* name, const char* value) const
    {
        // nullptr unsets the variable instead of setting it empty, which is what separates the
        // XdgUnset and XdgEmpty cases.
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, Path(value).c_str(), 1);
        }
    }
};

TEST_P(CacheDirectoryTest, FollowsTheBaseDirectoryRules)
{
    const DirectoryCase& c = GetParam();
    Set("XDG_CACHE_HOME", c.xdgCacheHome);
    Set("HOME", c.home);
    const auto directory = CacheDirectory();
    if (c.expected == nullptr) {
        // The streamed value is only evaluated when the expectation fails, that is when a
        // directory was returned.
        EXPECT_FALSE(directory.has_value()) << *directory;
    } else {
        EXPECT_EQ(directory, fs::path(Path(c.expected)));
    }
}

// Read by rows: an absolute XDG_CACHE_HOME wins, even with HOME unset; a relative, empty or
// missing one falls back to <HOME>/.cache; a relative HOME with no usable XDG value gives no
// directory; whois-desktop is appended whenever one is found.
INSTANTIATE_TEST_SUITE_P(
    Cases, CacheDirectoryTest,
    testing::Values(DirectoryCase{{"XdgSet"}, "+xdg", "+home", "+xdg/whois-desktop"},
                    DirectoryCase{{"XdgRelative"}, "xdg", "+home", "+home/.cache/whois-desktop"},
                    DirectoryCase{{"XdgEmpty"}, "", "+home", "+home/.cache/whois-desktop"},
                    DirectoryCase{{"XdgUnset"}, nullptr, "+home", "+home/.cache/whois-desktop"},
                    DirectoryCase{{"HomeRelative"}, nullptr, "home", nullptr},
                    DirectoryCase{{"NeitherSet"}, nullptr, nullptr, nullptr},
                    DirectoryCase{{"XdgWithoutHome"}, "+xdg", nullptr, "+xdg/whois-desktop"}),
    test::CaseName());

class RdapBootstrapCacheTest : public TemporaryHome {
  protected:
    void SetUp() override
    {
        TemporaryHome::SetUp();
        // Default is expected to succeed because TemporaryHome has set both variables to absolute
        // paths; cache_ is optional so it can be built only after that.
        auto found = RdapBootstrapCache::Default();
        ASSERT_TRUE(found.has_value());
        cache_.emplace(std::move(*found));
    }

    const RdapBootstrapCache& Cache() const { return *cache_; }
    fs::path DnsFile() const { return Cache().FilePath(RdapRegistry::Domain); }
    std::vector<std::string> CacheEntries() const
    {
        std::vector<std::string> names;
        std::error_code error;
        // The error_code overload lists a missing directory as empty instead of throwing.
        for (const auto& entry : fs::directory_iterator(Cache().Directory(), error)) {
            names.push_back(entry.path().filename().string());
        }
        // Sorted so the listing compares independently of directory order; tests use it to see
        // that no stray file is left beside the stored one.
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::optional<RdapBootstrapCache> cache_;
};

TEST_F(RdapBootstrapCacheTest, LivesUnderTheXdgCacheHome)
{
    // The cache is an rdap folder under the whois-desktop cache directory, and the domain
    // registry's file is dns.json.
    EXPECT_EQ(Cache().Directory(), Root() / "cache/whois-desktop/rdap");
    EXPECT_EQ(DnsFile(), Root() / "cache/whois-desktop/rdap/dns.json");
}

TEST_F(RdapBootstrapCacheTest, WithoutACachedFileLoadsTheBuiltInOne)
{
    // With nothing stored, each registry falls back to its built-in file.
    for (const RdapRegistry registry : kRdapRegistries) {
        EXPECT_EQ(Cache().LoadCached(registry).Publication(),
                  BuiltInBootstrap(registry).Publication());
    }
    EXPECT_EQ(Cache().LoadDirectory().ServersForDomain("example.com"),
              Urls{"https://rdap.verisign.com/com/v1/"});
}

TEST_F(RdapBootstrapCacheTest, StoredFileIsLoadedBack)
{
    const std::string file = DomainFile("2030-01-01T00:00:00Z", "https://refreshed.example/");
    const ReplaceResult stored = Cache().StoreRefreshed(RdapRegistry::Domain, file, kNow);
    ASSERT_TRUE(stored.written) << stored.reason;
    EXPECT_EQ(Contents(DnsFile()), file);
    // Only dns.json is present, so storing leaves no other file behind.
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{"dns.json"});

    EXPECT_EQ(Cache().LoadCached(RdapRegistry::Domain).Publication(), "2030-01-01T00:00:00Z");
    const RdapDirectory directory = Cache().LoadDirectory();
    EXPECT_EQ(directory.ServersForDomain("a.test"), Urls{"https://refreshed.example/"});
    // The stored domain file replaced the built-in domain data rather than adding to it, so ".com"
    // is no longer served.
    EXPECT_EQ(directory.ServersForDomain("example.com"), Urls{});
    EXPECT_EQ(directory.ServersForDomain("github.io"),
              Urls{"https://rdap.identitydigital.services/rdap/"});
    // Only the domain file was replaced; IPv4 lookups still use the built-in IPv4 data.
    EXPECT_EQ(directory.ServersForIp("1.1.1.1"), Urls{"https://rdap.apnic.net/"});
}

TEST_F(RdapBootstrapCacheTest, BuiltInFileItselfIsTaken)
{
    const std::string_view file = BuiltInBootstrapFile(RdapRegistry::Ipv6);
    // The built-in file carries the same publication as the data in use, and an equal publication
    // is accepted.
    EXPECT_TRUE(Cache().StoreRefreshed(RdapRegistry::Ipv6, file, kNow).written);
    EXPECT_EQ(Contents(Cache().FilePath(RdapRegistry::Ipv6)), file);
}

TEST_F(RdapBootstrapCacheTest, FileOlderThanTheOneInUseIsRefused)
{
    // This publication is one second before the built-in domain file's, so it is refused with a
    // reason mentioning "older".
    const ReplaceResult olderThanBuiltIn = Cache().StoreRefreshed(
        RdapRegistry::Domain, DomainFile("2026-07-23T02:00:02Z", "https://old.example/"), kNow);
    EXPECT_FALSE(olderThanBuiltIn.written);
    EXPECT_NE(olderThanBuiltIn.reason.find("older"), std::string::npos) << olderThanBuiltIn.reason;
    // A refused store leaves no file behind at all.
    EXPECT_FALSE(fs::exists(DnsFile()));

    const std::string newer = DomainFile("2030-01-01T00:00:00Z", "https://newer.example/");
    ASSERT_TRUE(Cache().StoreRefreshed(RdapRegistry::Domain, newer, kNow).written);
    // Once a newer file is stored it becomes the floor: this one is later than the built-in file
    // but one second before the stored one, so it is refused and the stored bytes stay.
    EXPECT_FALSE(Cache()
                     .StoreRefreshed(RdapRegistry::Domain,
                                     DomainFile("2029-12-31T23:59:59Z", "https://old.example/"),
                                     kNow)
                     .written);
    EXPECT_EQ(Contents(DnsFile()), newer);

    // The same publication again is no step back.
    const std::string same = DomainFile("2030-01-01T01:00:00+01:00", "https://same.example/");
    // 01:00 at +01:00 is the same instant as the stored midnight UTC, so publications are compared
    // as instants rather than as text, and an equal one replaces the file.
    EXPECT_TRUE(Cache().StoreRefreshed(RdapRegistry::Domain, same, kNow).written);
    EXPECT_EQ(Contents(DnsFile()), same);
}

// Refreshed files that parse and are newer, yet would pin themselves or switch RDAP off,
// against the built-in file in use.
struct RefreshCase : test::NamedCase {
    const char* publication;
    // Builds the candidate file from the row's publication.
    std::string (*file)(std::string_view publication);
    bool taken;
    const char* reason; // part of the reason when refused
};

std::string WholeFile(std::string_view publication)
{
    return DomainFile(publication, "https://fresh.example/");
}

// Parses, but lists no services and so has zero entries.
std::string NoServices(std::string_view publication)
{
    return R"({"version": "1.0", "publication": ")" + std::string(publication) +
           R"(", "services": []})";
}

// The most entries that are still fewer than half the built-in ones, and half of them.
std::string JustUnderHalf(std::string_view publication)
{
    // With 1000 built-in entries, 498 others plus the ".test" name give 499 entries, just under
    // 500; with 1001 they give 500, still under 500.5.
    return DomainFile(publication, "https://fresh.example/", (BuiltInDomainEntries() - 1) / 2 - 1);
}

std::string Half(std::string_view publication)
{
    // With 1000 built-in entries, 499 others plus ".test" give 500, exactly half; with 1001 they
    // give 501, the least count not under 500.5.
    return DomainFile(publication, "https://fresh.example/", (BuiltInDomainEntries() + 1) / 2 - 1);
}

class RdapRefreshedFileTest : public RdapBootstrapCacheTest,
                              public testing::WithParamInterface<RefreshCase> {};

TEST_P(RdapRefreshedFileTest, IsTakenOnlyWhenItKeepsTheDataUsable)
{
    const RefreshCase& row = GetParam();
    const std::string file = row.file(row.publication);

    const ReplaceResult stored = Cache().StoreRefreshed(RdapRegistry::Domain, file, kNow);

    EXPECT_EQ(stored.written, row.taken) << stored.reason;
    if (row.taken) {
        EXPECT_EQ(Contents(DnsFile()), file);
    } else {
        EXPECT_NE(stored.reason.find(row.reason), std::string::npos) << stored.reason;
        EXPECT_FALSE(fs::exists(DnsFile()));
        // After a refusal, lookups still use the built-in domain data.
        EXPECT_EQ(Cache().LoadDirectory().ServersForDomain("example.com"),
                  Urls{"https://rdap.verisign.com/com/v1/"});
    }
}

// kNow plus exactly 24 hours is taken while one second more is refused, so a publication may lead
// the clock by at most a full day; NoServices and JustUnderHalf are newer yet refused for size,
// while Half passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdapRefreshedFileTest,
    testing::Values(
        RefreshCase{{"PublishedFarAhead"}, "2999-01-01T00:00:00Z", WholeFile, false, "ahead"},
        RefreshCase{
            {"PublishedJustOverADayAhead"}, "2030-01-02T12:00:01Z", WholeFile, false, "ahead"},
        RefreshCase{{"PublishedADayAhead"}, "2030-01-02T12:00:00Z", WholeFile, true, ""},
        RefreshCase{{"NoServices"}, "2030-01-01T00:00:00Z", NoServices, false, "fewer than half"},
        RefreshCase{{"FewerThanHalfTheEntries"},
                    "2030-01-01T00:00:00Z",
                    JustUnderHalf,
                    false,
                    "fewer than half"},
        RefreshCase{{"HalfTheEntries"}, "2030-01-01T00:00:00Z", Half, true, ""}),
    test::CaseName());

TEST_F(RdapBootstrapCacheTest, FileInUseDatedFarAheadGivesWayToAGoodOne)
{
    // As a refresh kept before publication dates were checked left it.
    fs::create_directories(Cache().Directory());
    // Written straight to disk, bypassing the checks in StoreRefreshed.
    Write(DnsFile(), DomainFile("2999-01-01T00:00:00Z", "https://pinned.example/"));
    // LoadCached still takes a far-ahead cached file, since it is newer than the built-in one.
    ASSERT_EQ(Cache().LoadCached(RdapRegistry::Domain).Publication(), "2999-01-01T00:00:00Z");

    EXPECT_FALSE(Cache()
                     .StoreRefreshed(RdapRegistry::Domain,
                                     DomainFile("2026-07-23T02:00:02Z", "https://old.example/"),
                                     kNow)
                     .written)
        << "still no older than the built-in file";
    const std::string good = DomainFile("2030-01-01T00:00:00Z", "https://good.example/");
    const ReplaceResult stored = Cache().StoreRefreshed(RdapRegistry::Domain, good, kNow);
    // A file older than the pinned one is accepted, so a file in use dated more than a day past
    // the clock does not block refreshes, while the built-in publication still bounds them from
    // below.
    ASSERT_TRUE(stored.written) << stored.reason;
    EXPECT_EQ(Cache().LoadDirectory().ServersForDomain("a.test"), Urls{"https://good.example/"});
}

TEST_F(RdapBootstrapCacheTest, FileThatDoesNotParseIsRefused)
{
    const std::string kept = DomainFile("2030-01-01T00:00:00Z", "https://kept.example/");
    ASSERT_TRUE(Cache().StoreRefreshed(RdapRegistry::Domain, kept, kNow).written);
    // An error page, empty bytes, JSON without services, and a valid bootstrap file for another
    // registry.
    const std::string_view refused[] = {
        "<html>502 Bad Gateway</html>", "",
        R"({"version": "1.0", "publication": "2031-01-01T00:00:00Z"})",
        BuiltInBootstrapFile(RdapRegistry::Ipv4)};
    for (const std::string_view bytes : refused) {
        const ReplaceResult result = Cache().StoreRefreshed(RdapRegistry::Domain, bytes, kNow);
        EXPECT_FALSE(result.written) << bytes;
        EXPECT_FALSE(result.reason.empty());
    }
    // Every refusal leaves the earlier stored file byte for byte.
    EXPECT_EQ(Contents(DnsFile()), kept);
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{"dns.json"});
}

TEST_F(RdapBootstrapCacheTest, CachedFileThatIsOlderOrBrokenGivesWayToTheBuiltIn)
{
    fs::create_directories(Cache().Directory());
    // Older than the built-in domain file, so LoadCached passes over it.
    Write(DnsFile(), DomainFile("2020-01-01T00:00:00Z", "https://old.example/"));
    // Truncated JSON that does not parse.
    Write(Cache().FilePath(RdapRegistry::Autnum), R"({"version": "1.0")");
    // Both registries fall back to their built-in publication.
    EXPECT_EQ(Cache().LoadCached(RdapRegistry::Domain).Publication(), "2026-07-23T02:00:03Z");
    EXPECT_EQ(Cache().LoadCached(RdapRegistry::Autnum).Publication(), "2026-06-01T20:00:01Z");
}

TEST_F(RdapBootstrapCacheTest, SymlinkAtTheDestinationIsReplacedNotFollowed)
{
    const fs::path target = Root() / "precious.json";
    const std::string precious = DomainFile("2031-01-01T00:00:00Z", "https://precious.example/");
    Write(target, precious);
    fs::create_directories(Cache().Directory());
    // The link points at a file newer than any other here, so reading through it would make that
    // file win.
    fs::create_symlink(target, DnsFile());

    // Not read through either.
    EXPECT_EQ(Cache().LoadCached(RdapRegistry::Domain).Publication(), "2026-07-23T02:00:03Z");

    const std::string file = DomainFile("2030-01-01T00:00:00Z", "https://refreshed.example/");
    const ReplaceResult stored = Cache().StoreRefreshed(RdapRegistry::Domain, file, kNow);
    // Storing replaces the link itself: the target keeps its contents and the destination becomes
    // a regular file.
    ASSERT_TRUE(stored.written) << stored.reason;
    EXPECT_EQ(Contents(target), precious);
    EXPECT_FALSE(fs::is_symlink(DnsFile()));
    EXPECT_EQ(Contents(DnsFile()), file);
}

TEST_F(RdapBootstrapCacheTest, FifoAtTheDestinationNeitherBlocksNorIsRead)
{
    fs::create_directories(Cache().Directory());
    // A FIFO with no writer would block an ordinary open for reading; LoadCached is expected to
    // return built-in data without waiting.
    ASSERT_EQ(::mkfifo(DnsFile().c_str(), 0600), 0);
    EXPECT_EQ(Cache().LoadCached(RdapRegistry::Domain).Publication(), "2026-07-23T02:00:03Z");
    const std::string file = DomainFile("2030-01-01T00:00:00Z", "https://refreshed.example/");
    EXPECT_TRUE(Cache().StoreRefreshed(RdapRegistry::Domain, file, kNow).written);
    EXPECT_TRUE(fs::is_regular_file(DnsFile()));
}

TEST_F(RdapBootstrapCacheTest, UnwritableCacheSaysWhy)
{
    // A plain file where XDG_CACHE_HOME points makes creating the cache directories fail.
    Write(Root() / "cache", "a file where the directory should be");
    const ReplaceResult result = Cache().StoreRefreshed(
        RdapRegistry::Domain, DomainFile("2030-01-01T00:00:00Z", "https://a.example/"), kNow);
    EXPECT_FALSE(result.written);
    EXPECT_NE(result.reason.find("cannot create"), std::string::npos) << result.reason;
    // The failed store leaves loading working, falling back to the built-in file.
    EXPECT_EQ(Cache().LoadCached(RdapRegistry::Domain).Publication(), "2026-07-23T02:00:03Z");
}

TEST_F(RdapBootstrapCacheTest, CacheDirectoryIsPrivate)
{
    ASSERT_TRUE(Cache()
                    .StoreRefreshed(RdapRegistry::Domain,
                                    DomainFile("2030-01-01T00:00:00Z", "https://a.example/"), kNow)
                    .written);
    struct stat status {};
    ASSERT_EQ(::stat(Cache().Directory().c_str(), &status), 0);
    // Only the permission bits are compared, and they must be owner-only read, write and search.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(RdapBootstrapCacheTest, RefreshStampsDecideWhenToFetch)
{
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    const auto dns = RdapRegistry::Domain;
    // With no stamp yet, a refresh is due.
    EXPECT_TRUE(Cache().RefreshDue(dns, now));

    ASSERT_TRUE(Cache().NoteRefreshed(dns, now - 25h).written);
    // A success 25 hours ago is past the 24-hour interval.
    EXPECT_TRUE(Cache().RefreshDue(dns, now));
    ASSERT_TRUE(Cache().NoteRefreshFailed(dns, now - 30min).written);
    // A failure 30 minutes ago holds the retry back; 61 minutes after it the retry is due again,
    // and other registries keep their own stamps.
    EXPECT_FALSE(Cache().RefreshDue(dns, now));
    EXPECT_TRUE(Cache().RefreshDue(dns, now + 31min));
    EXPECT_TRUE(Cache().RefreshDue(RdapRegistry::Ipv4, now));

    ASSERT_TRUE(Cache().NoteRefreshed(dns, now).written);
    // After a success at now, 23 hours later is not yet due and 24 hours later is.
    EXPECT_FALSE(Cache().RefreshDue(dns, now + 23h));
    EXPECT_TRUE(Cache().RefreshDue(dns, now + 24h));
    // The stamp keeps whole seconds, so the read-back value equals the instant noted.
    EXPECT_EQ(Cache().RefreshState(dns).lastRefreshed,
              std::chrono::sys_seconds(std::chrono::seconds(1'800'000'000)));
}

TEST_F(RdapBootstrapCacheTest, UnreadableStampCountsAsNever)
{
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
    ASSERT_TRUE(Cache().NoteRefreshed(RdapRegistry::Domain, now).written);
    // The stamp is stored in dns.refreshed beside dns.json; overwriting it with text that is not a
    // time makes it unreadable.
    Write(Cache().Directory() / "dns.refreshed", "soon\n");
    EXPECT_FALSE(Cache().RefreshState(RdapRegistry::Domain).lastRefreshed.has_value());
    // An unreadable stamp counts as never refreshed, so a refresh is due.
    EXPECT_TRUE(Cache().RefreshDue(RdapRegistry::Domain, now));
}

} // namespace
} // namespace whois
