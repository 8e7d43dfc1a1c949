// The lock copies of the program take before they change a shared file: one holder at a
// time, a bounded wait, and nothing but a regular file of its own ever opened.
#include "files/FileLock.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace whois {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a fresh directory under the system temp directory, and the directory is removed
// afterwards.
class FileLockTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp replaces XXXXXX in place, which is why the pattern is a mutable string passed
        // through data(). It creates the directory with mode 0700.
        std::string pattern = (fs::temp_directory_path() / "file-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
};

TEST_F(FileLockTest, OneHolderAtATimeAndABoundedWait)
{
    const fs::path path = root_ / "routes.tsv.lock";
    // Kept in a unique_ptr so the first lock can be released partway through the test. 0ms asks
    // for no waiting at all.
    auto first = std::make_unique<FileLock>(path, 0ms);
    ASSERT_TRUE(first->Held()) << first->Reason();
    EXPECT_TRUE(first->Reason().empty());

    const auto start = std::chrono::steady_clock::now();
    const FileLock second(path, 200ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(second.Held());
    EXPECT_NE(second.Reason().find("held"), std::string::npos) << second.Reason();
    // The 190ms floor shows the second lock used up its 200ms budget, with slack for clock
    // granularity, instead of giving up at once. The 2s ceiling bounds how far past the budget it
    // may run.
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 2s);

    first.reset();
    // The lock is released on destruction: once first is gone, a lock with no wait is granted.
    EXPECT_TRUE(FileLock(path, 0ms).Held());
}

TEST_F(FileLockTest, MissingDirectoriesAndTheFileArePrivate)
{
    const fs::path path = root_ / "a" / "b" / "routes.tsv.lock";
    const FileLock lock(path, 0ms);
    ASSERT_TRUE(lock.Held()) << lock.Reason();
    struct stat status {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &status), 0);
    // Only the immediate parent's mode is checked; the 0777 mask drops the file-type bits.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// What a hostile or confused neighbour may put where the lock file belongs.
struct InTheWay : test::NamedCase {
    // A plain function pointer, which the captureless lambdas below convert to.
    void (*prepare)(const fs::path& lock, const fs::path& usersFile);
};

class FileLockInTheWayTest : public FileLockTest, public testing::WithParamInterface<InTheWay> {};

TEST_P(FileLockInTheWayTest, IsNeitherFollowedNorWaitedOn)
{
    const fs::path lock = root_ / "routes.tsv.lock";
    const fs::path usersFile = root_ / "users-file";
    // The temporary ofstream flushes and closes at the end of this statement, before prepare runs.
    std::ofstream(usersFile, std::ios::binary) << "the user's own words";
    GetParam().prepare(lock, usersFile);

    const auto start = std::chrono::steady_clock::now();
    const FileLock taken(lock, 100ms);

    EXPECT_FALSE(taken.Held());
    EXPECT_FALSE(taken.Reason().empty());
    // Opening a FIFO for reading blocks until a writer appears, so this bound also shows the lock
    // did not block on the Fifo row.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    std::ifstream in(usersFile, std::ios::binary);
    // The user's file must keep its content, so the lock neither truncated it nor wrote through
    // the link.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own words");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileLockInTheWayTest,
    testing::Values(InTheWay{{"LinkToAUsersFile"},
                             [](const fs::path& lock, const fs::path& usersFile) {
                                 fs::create_symlink(usersFile, lock);
                             }},
                    InTheWay{{"DanglingLink"},
                             [](const fs::path& lock, const fs::path&) {
                                 fs::create_symlink(lock.parent_path() / "nowhere", lock);
                             }},
                    InTheWay{{"Fifo"},
                             [](const fs::path& lock, const fs::path&) {
                                 // An ASSERT inside the lambda returns only from the lambda; the
                                 // failure is still recorded for the test.
                                 ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
                             }},
                    InTheWay{
                        {"Directory"},
                        [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }}),
    test::CaseName());

} // namespace
} // namespace whois
