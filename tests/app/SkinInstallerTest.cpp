// Writing the skin files and loading the engine: files replaced whole by rename, whatever
// is in their way (a link, a FIFO) neither followed nor waited on.
#include "SkinInstaller.h"

#include "EmbeddedFiles.h"

#include "support/CaseName.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace whois::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Empty both when the file cannot be opened and when it is empty.
std::string ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

// A missing file also reads as empty.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// stat follows links; 0 when the path cannot be read. A new inode shows a file was renamed into
// place rather than written over.
ino_t InodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST(SkinEngineTest, LoadsOnceAndOnlyALibrary)
{
    // Load and Attach are tried in order, on one engine, before and after a successful load.
    SkinEngine engine;
    EXPECT_EQ(engine.Load("not a library").failure, SkinLoadFailure::NotLoaded);
    EXPECT_EQ(engine.Load("").failure, SkinLoadFailure::NotLoaded);
    // Attach returns 0 before any engine is loaded.
    EXPECT_EQ(engine.Attach(QStringLiteral("/nonexistent/win8.she")), 0);

    const SkinLoadResult loaded = engine.Load(embedded::kSkinEngineLibrary);
    EXPECT_EQ(loaded.failure, SkinLoadFailure::None) << loaded.detail;
    EXPECT_TRUE(loaded.detail.empty());
    // A second Load on the same engine fails, even with the same library.
    EXPECT_EQ(engine.Load(embedded::kSkinEngineLibrary).failure, SkinLoadFailure::NotLoaded)
        << "loaded once";
    // With the engine loaded, a skin file that does not exist still gives 0.
    EXPECT_EQ(engine.Attach(QStringLiteral("/nonexistent/win8.she")), 0) << "no skin there";
}

// A value in a skin file, and whether it reaches the style sheet (else the default does).
struct SkinValue : test::NamedCase {
    // Written into the skin file as its second line.
    const char* line;
    // Text the style sheet must contain afterwards.
    const char* applied; // what the style sheet then holds
};

class SkinValueTest : public testing::TestWithParam<SkinValue> {};

TEST_P(SkinValueTest, OnlyPlainColoursAndSmallNumbersReachTheStyleSheet)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "skin_installer_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTemporaryDir directory;
    const QString skinPath = directory.filePath(QStringLiteral("win8.she"));
    {
        QFile skin(skinPath);
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
        // The header line comes first, then the line under test.
        skin.write("whois-skin 1\n");
        skin.write(GetParam().line);
        // A valid line after the tested one shows that reading goes on past a rejected value.
        skin.write("\nbutton = #010203\n");
    }
    SkinEngine engine;
    ASSERT_EQ(engine.Load(embedded::kSkinEngineLibrary).failure, SkinLoadFailure::None);

    ASSERT_EQ(engine.Attach(skinPath), 1);

    const QString sheet = app.styleSheet();
    EXPECT_TRUE(sheet.contains(QString::fromUtf8(GetParam().applied))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("QPushButton { background: #010203;")))
        << "the line after it is read";
    // A rejected value never reaches the style sheet, not even partly: no url() and no named
    // colour.
    EXPECT_FALSE(sheet.contains(QStringLiteral("url("))) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains(QStringLiteral("red"))) << sheet.toStdString();
}

// Colours are taken only as '#' plus six hex digits, with their case kept; otherwise the default
// #f5f6f8 applies. Radii 0 and 12 are taken, while 120 and -1 fall back to 3px. Spaces around the
// '=' and at the end are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinValueTest,
    testing::Values(
        SkinValue{{"Colour"}, "window = #0a0B0c", "QWidget { background: #0a0B0c;"},
        SkinValue{{"ShortColour"}, "window = #0a0b0", "QWidget { background: #f5f6f8;"},
        SkinValue{{"LongColour"}, "window = #0a0b0c0", "QWidget { background: #f5f6f8;"},
        SkinValue{{"NotHex"}, "window = #0a0b0g", "QWidget { background: #f5f6f8;"},
        SkinValue{{"Named"}, "window = red", "QWidget { background: #f5f6f8;"},
        SkinValue{{"RuleInjected"},
                  "window = #000000; } QWidget { background-image: url(/etc/passwd)",
                  "QWidget { background: #f5f6f8;"},
        SkinValue{{"Radius"}, "radius = 12", "border-radius: 12px;"},
        SkinValue{{"OneDigitRadius"}, "radius = 0", "border-radius: 0px;"},
        SkinValue{{"WideRadius"}, "radius = 120", "border-radius: 3px;"},
        SkinValue{{"NegativeRadius"}, "radius = -1", "border-radius: 3px;"},
        SkinValue{{"SpacedValue"}, "window   =   #abcdef  ", "QWidget { background: #abcdef;"}),
    test::CaseName());

TEST(WriteFileAtomicallyTest, ReplacesByRenameAndLeavesIdenticalFilesAlone)
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("jedata.dll"));

    // Each write below must succeed before its result is read.
    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    EXPECT_EQ(ReadAll(path), "first");
    const ino_t first = InodeOf(path);

    ASSERT_TRUE(WriteFileAtomically(path, "first"));
    // The inode is unchanged, so identical content was left in place.
    EXPECT_EQ(InodeOf(path), first) << "identical content is not rewritten";

    ASSERT_TRUE(WriteFileAtomically(path, "second, longer"));
    EXPECT_EQ(ReadAll(path), "second, longer");
    // A new inode means the new content came from a new file renamed over the old one.
    EXPECT_NE(InodeOf(path), first) << "a new file is renamed into place";

    EXPECT_TRUE(WriteFileAtomically(directory.filePath(QStringLiteral("empty")), ""));
    // An empty path fails rather than writing anywhere.
    EXPECT_FALSE(WriteFileAtomically(QString(), "x"));
    // Missing folders on the way are made.
    EXPECT_TRUE(WriteFileAtomically(directory.filePath(QStringLiteral("missing/dir/file")), "x"));
    EXPECT_EQ(ReadAll(directory.filePath(QStringLiteral("missing/dir/file"))), "x");
    // Exactly two files: "jedata.dll" and "empty", with "missing" being a directory. Hidden files
    // are listed as well, so a temporary file with a dot name would be counted.
    EXPECT_EQ(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file is left behind";
}

// What a start-up may find where a skin file belongs.
struct InTheWay : test::NamedCase {
    // Puts something at the target path; the link cases point it at the user's file or elsewhere.
    void (*prepare)(const fs::path& target, const fs::path& usersFile);
    // Whether the write is expected to succeed and leave a regular file.
    bool written;
};

constexpr char kUsersWords[] = "the user's own words";
constexpr char kNewContent[] = "the skin engine";

class WriteFileInTheWayTest : public testing::TestWithParam<InTheWay> {
  protected:
    // Runs the write in a child process, so a write that blocks fails the test instead of
    // hanging it. -1 when it did not end in time.
    int WriteWithDeadline(const fs::path& target)
    {
        // `_exit` ends the child without unwinding, so the child does not run the fixture's
        // destructor and remove the temporary directory that the parent still uses.
        const pid_t child = ::fork();
        if (child == 0) {
            const bool written =
                WriteFileAtomically(QFile::decodeName(target.c_str()), kNewContent);
            ::_exit(written ? 1 : 0);
        }
        // Polls every 10 ms for up to 10 s; a write that blocks, for example on a FIFO with no
        // reader, runs into the deadline.
        const auto end = std::chrono::steady_clock::now() + 10s;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        // Exit codes 1 and 0 mean written and not written; a child that ends by a signal also
        // gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir directory_;
};

TEST_P(WriteFileInTheWayTest, ReplacesWithoutFollowingOrBlocking)
{
    const fs::path root = QFile::encodeName(directory_.path()).toStdString();
    const fs::path target = root / "jedata.dll";
    const fs::path usersFile = root / "users-file";
    std::ofstream(usersFile, std::ios::binary) << kUsersWords;
    GetParam().prepare(target, usersFile);
    // Recorded so the failed case can show the thing in the way was left as it was.
    const fs::file_type before = fs::symlink_status(target).type();

    const int result = WriteWithDeadline(target);

    ASSERT_NE(result, -1) << "the write did not end";
    EXPECT_EQ(result == 1, GetParam().written);
    // In every case the file a link points to keeps the user's words.
    EXPECT_EQ(ReadAll(usersFile), kUsersWords) << "a link's target is never written";
    if (GetParam().written) {
        // A link in the way is replaced with a regular file, not followed.
        EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
        EXPECT_EQ(ReadAll(target), kNewContent);
    } else {
        EXPECT_EQ(fs::symlink_status(target).type(), before);
    }
    // Temporary files are named with a leading dot; none may remain in the directory afterwards.
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        EXPECT_NE(entry.path().filename().string().front(), '.')
            << "temporary file left: " << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Skin, WriteFileInTheWayTest,
    testing::Values(InTheWay{{"LinkToAUsersFile"},
                             [](const fs::path& target, const fs::path& usersFile) {
                                 // Writing through this link would overwrite the user's file.
                                 fs::create_symlink(usersFile, target);
                             },
                             true},
                    InTheWay{{"LinkToAFileWithTheSameContent"},
                             [](const fs::path& target, const fs::path&) {
                                 const fs::path same = target.parent_path() / "same";
                                 std::ofstream(same, std::ios::binary) << kNewContent;
                                 // Identical content reached through a link still counts as
                                 // different: the link is replaced.
                                 fs::create_symlink(same, target);
                             },
                             true},
                    InTheWay{{"DanglingLink"},
                             [](const fs::path& target, const fs::path&) {
                                 // Following this link would create a file at "nowhere".
                                 fs::create_symlink(target.parent_path() / "nowhere", target);
                             },
                             true},
                    InTheWay{{"LinkToADirectory"},
                             [](const fs::path& target, const fs::path&) {
                                 fs::create_directory(target.parent_path() / "folder");
                                 // Following this link would put the file inside the directory it
                                 // points to.
                                 fs::create_directory_symlink(target.parent_path() / "folder",
                                                              target);
                             },
                             true},
                    InTheWay{{"Fifo"},
                             [](const fs::path& target, const fs::path&) {
                                 // Opening a FIFO for writing blocks until a reader appears; the
                                 // write must replace it instead.
                                 ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
                             },
                             true},
                    InTheWay{{"Directory"},
                             [](const fs::path& target, const fs::path&) {
                                 // The only case that must fail: a directory at the target path
                                 // stays where it is.
                                 fs::create_directory(target);
                             },
                             false}),
    test::CaseName());

} // namespace
} // namespace whois::app
