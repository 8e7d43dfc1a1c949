// The program's real start-up and shutdown: the skin engine written and loaded, the window
// shown, the fatal error when the engine or the window cannot be loaded.
#include "Startup.h"
#include "EmbeddedFiles.h"
#include "FatalError.h"
#include "MainWindow.h"
#include "SkinInstaller.h"

#include "lookup/LookupState.h"
#include "support/CaseName.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace whois::app {
namespace {

// Reads the whole file as bytes and returns an empty string if the file cannot be opened. A
// missing file therefore compares equal to empty content, which is why callers that need real
// bytes assert non-empty.
std::string ReadAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

// The lines of this process's memory map that name `text`.
std::vector<std::string> MappingsNaming(const QString& text)
{
    // Reads /proc/self/maps one line at a time and keeps each line that contains the path in its
    // local encoding. An empty result means no region of this process is mapped from that file.
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> lines;
    for (std::string line; std::getline(maps, line);) {
        if (line.find(QFile::encodeName(text).toStdString()) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Makes a directory read-only for this process while it lives: mode 0555, which stops a
// user, and for root, whom permissions do not stop, the immutable attribute as well.
class ReadOnlyDirectory {
  public:
    // The mode is changed first. The immutable attribute is tried only when the effective uid is
    // 0, and whether it took is recorded so the destructor clears only what was set. The result of
    // chmod is not checked here; Holds() tests the effect.
    explicit ReadOnlyDirectory(const QString& path) : path_(QFile::encodeName(path).toStdString())
    {
        ::chmod(path_.c_str(), 0555);
        if (::geteuid() == 0) {
            immutable_ = SetImmutable(true);
        }
    }
    // The attribute is cleared before the mode is restored, because an immutable directory's mode
    // cannot be changed. Mode 0700 makes it writable again so the temporary directory can be
    // removed.
    ~ReadOnlyDirectory()
    {
        if (immutable_) {
            SetImmutable(false);
        }
        ::chmod(path_.c_str(), 0700);
    }
    // A copy would restore the directory a second time from its own destructor.
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;

    // Whether this process can in fact no longer add a file there.
    bool Holds() const
    {
        // O_CREAT with O_EXCL creates the probe only if it is absent. Any failure to create it,
        // whatever the errno, counts as the directory holding. A probe that was created is removed
        // again before returning false.
        const std::string probe = path_ + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return true;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }

  private:
    // Reads the inode flags, changes only the immutable bit, and writes them back. Returns false
    // if the open or either ioctl fails, so the caller never believes an attribute it could not
    // set.
    bool SetImmutable(bool on) const
    {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (set) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return set;
    }

    std::string path_;
    // True only when the constructor managed to set the attribute.
    bool immutable_ = false;
};

class StartupTest : public testing::Test {
  protected:
    // home_ is constructed before this body runs, so its path is valid here. Pointing
    // XDG_DATA_HOME at it gives each test an empty data directory of its own. The offscreen
    // platform lets QApplication show windows without a display.
    StartupTest()
    {
        ::setenv("XDG_DATA_HOME", QFile::encodeName(home_.path()).constData(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The hooks capture test locals by reference, so the hook is removed before those locals are
    // gone.
    ~StartupTest() override { SetFatalErrorHook(nullptr); }

    // For example, a home of /tmp/x gives /tmp/x/whois-desktop/ followed by the name.
    QString DataFile(const char* name) const
    {
        return home_.path() + QStringLiteral("/whois-desktop/") + QLatin1String(name);
    }

    // Builds a one-entry argv ending in nullptr. The name lives in a writable array because argv
    // needs non-const char pointers.
    int Run(ProgramHooks hooks)
    {
        int argc = 1;
        char name[] = "whois-desktop";
        char* argv[] = {name, nullptr};
        if (hooks.onShown) {
            // The style sheet outlives the application; each run starts without one.
            hooks.onShown = [onShown = std::move(hooks.onShown)](MainWindow& window) {
                onShown(window);
                // Clears the style sheet only after the caller's checks, so that a later test's
                // check that the style sheet is non-empty sees only its own run.
                qApp->setStyleSheet(QString());
            };
        }
        return RunProgram(argc, argv, hooks);
    }
    int Run(const std::function<void(MainWindow&)>& onShown)
    {
        ProgramHooks hooks;
        hooks.onShown = onShown;
        return Run(hooks);
    }

    // Removed with its contents when the test object is destroyed.
    QTemporaryDir home_;
};

// The checks run inside onShown, so they see the state while the window is up, after the skin is
// written and applied.
TEST_F(StartupTest, WritesAndAppliesTheSkinBeforeShowingTheWindow)
{
    bool shown = false;
    const int exitCode = Run([&](MainWindow& window) {
        shown = true;
        EXPECT_EQ(ReadAll(DataFile(kSkinLibraryName)), embedded::kSkinEngineLibrary);
        EXPECT_EQ(ReadAll(DataFile(kSkinFileName)), embedded::kSkinFile);
        EXPECT_FALSE(qApp->styleSheet().isEmpty()) << "the skin is applied";
        EXPECT_EQ(MappingsNaming(DataFile(kSkinLibraryName)), std::vector<std::string>{})
            << "the engine is never loaded from the file others might change";
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("whois"));
        // Closing the only window ends the event loop, so Run returns.
        window.close();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(exitCode, 0);
}

// Engines that cannot be loaded, and the start of what the fatal box says for each.
struct EngineCase : test::NamedCase {
    // Produces the bytes handed to hooks.skinEngineLibrary; text is the expected start of the
    // fatal message.
    std::string (*bytes)();
    const char* text; // UTF-8
};

std::string NotALibrary()
{
    return "not a library";
}

std::string LibraryWithoutTheEntryPoint()
{
    // The path is fixed at build time; an unreadable file yields an empty string.
    return ReadAll(QStringLiteral(WHOIS_NO_ENTRY_LIBRARY_PATH));
}

class StartupEngineTest : public StartupTest, public testing::WithParamInterface<EngineCase> {};

TEST_P(StartupEngineTest, EngineThatCannotBeLoadedEndsStartUpWithTheFatalError)
{
    const std::string bytes = GetParam().bytes();
    // An empty string here means the library could not be read, so the test stops rather than run
    // without the broken engine it means to test.
    ASSERT_FALSE(bytes.empty());
    QString caption;
    QString text;
    SetFatalErrorHook([&](const QString& c, const QString& t) {
        caption = c;
        text = t;
    });
    ProgramHooks hooks;
    hooks.skinEngineLibrary = bytes;
    bool shown = false;
    hooks.onShown = [&](MainWindow& window) {
        shown = true;
        window.close();
    };

    const int exitCode = Run(hooks);

    EXPECT_FALSE(shown);
    EXPECT_EQ(exitCode, kFatalExitCode);
    // A process exit status keeps only the low 8 bits, so this is what a parent process sees.
    EXPECT_EQ(static_cast<unsigned char>(exitCode), 255);
    EXPECT_EQ(caption, QString::fromUtf8("错误"));
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(GetParam().text))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupEngineTest,
    testing::Values(
        EngineCase{{"NotALibrary"},
                   NotALibrary,
                   "运行时出错!\r\n\r\n错误信息：无法载入程序自带的皮肤引擎“jedata.dll”："},
        EngineCase{{"WithoutTheEntryPoint"},
                   LibraryWithoutTheEntryPoint,
                   "运行时出错!\r\n\r\n错误信息：无法找到指定DLL库文件“jedata.dll”"
                   "中的输出命令“SkinH_AttachEx”\r\n"}),
    test::CaseName());

// A directory at the library's path makes writing it fail. Start-up still succeeds with the skin
// applied, and the directory is left in place.
TEST_F(StartupTest, EngineFileThatCannotBeWrittenDoesNotStopStartUp)
{
    // A directory where the engine's file belongs: it cannot be written, and it is not what
    // is loaded either.
    ASSERT_TRUE(QDir().mkpath(DataFile(kSkinLibraryName)));
    bool skinned = false;
    const int exitCode = Run([&](MainWindow& window) {
        skinned = !qApp->styleSheet().isEmpty();
        window.close();
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(skinned);
    EXPECT_TRUE(QFileInfo(DataFile(kSkinLibraryName)).isDir());
}

TEST_F(StartupTest, LibraryPlantedWhereTheEngineBelongsNeverRuns)
{
    // Someone else's library where the engine belongs, beside the real skin, in a data
    // directory the program cannot write.
    const QString directory = home_.path() + QStringLiteral("/whois-desktop");
    ASSERT_TRUE(QDir().mkpath(directory));
    // WHOIS_PLANTED_ENGINE_PATH is fixed at build time. The copy sits where the program's own
    // engine file would be written.
    ASSERT_TRUE(QFile::copy(QStringLiteral(WHOIS_PLANTED_ENGINE_PATH), DataFile(kSkinLibraryName)));
    {
        QFile skin(DataFile(kSkinFileName));
        ASSERT_TRUE(skin.open(QIODevice::WriteOnly));
        skin.write(embedded::kSkinFile.data(), static_cast<qint64>(embedded::kSkinFile.size()));
    }
    const std::string planted = ReadAll(DataFile(kSkinLibraryName));
    // ReadAll returns empty on a failed read; this ensures the later comparison proves something.
    ASSERT_FALSE(planted.empty());
    // The test reads a file at this path, named to the planted library through
    // WHOIS_PLANTED_MARKER, as proof that the library ran.
    const QString marker = home_.path() + QStringLiteral("/planted-library-ran");
    QString fatal;
    SetFatalErrorHook([&](const QString&, const QString& text) { fatal = text; });

    bool skinned = false;
    // Keeps -2 only if Run is never reached.
    int exitCode = -2;
    {
        // The block scope restores the directory before the assertions and before home_ is
        // removed.
        const ReadOnlyDirectory readOnly(directory);
        if (!readOnly.Holds()) {
            // The skip returns from the test body, and readOnly's destructor still restores the
            // directory.
            GTEST_SKIP() << "no way here to make a directory read-only for this user";
        }
        ::setenv("WHOIS_PLANTED_MARKER", QFile::encodeName(marker).constData(), 1);
        exitCode = Run([&](MainWindow& window) {
            skinned = !qApp->styleSheet().isEmpty();
            window.close();
        });
    }
    ::unsetenv("WHOIS_PLANTED_MARKER");

    EXPECT_FALSE(QFile::exists(marker)) << "the planted library ran";
    // Unchanged bytes show the program wrote nothing over the planted file.
    EXPECT_EQ(ReadAll(DataFile(kSkinLibraryName)), planted) << "the directory was written";
    EXPECT_TRUE(skinned) << "the program's own engine applies the skin";
    // The fatal text, if any, is printed to explain a non-zero exit.
    EXPECT_EQ(exitCode, 0) << fatal.toStdString();
}

TEST_F(StartupTest, WindowThatCannotBeBuiltEndsStartUpWithTheFatalError)
{
    QString caption;
    QString text;
    SetFatalErrorHook([&](const QString& c, const QString& t) {
        caption = c;
        text = t;
    });
    ProgramHooks hooks;
    // Throwing from the factory drives start-up into the fatal path before any window exists.
    hooks.makeWindow = [](LookupState&) -> std::unique_ptr<MainWindow> {
        throw std::runtime_error("no window");
    };
    bool shown = false;
    hooks.onShown = [&](MainWindow& window) {
        shown = true;
        window.close();
    };

    const int exitCode = Run(hooks);

    EXPECT_FALSE(shown);
    EXPECT_EQ(static_cast<unsigned char>(exitCode), 255);
    EXPECT_EQ(caption, QString::fromUtf8("错误"));
    EXPECT_EQ(text, QString::fromUtf8("运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n"));
}

TEST_F(StartupTest, RelativeDataHomeIsIgnored)
{
    // A relative XDG_DATA_HOME would name a directory beside the program.
    const QByteArray relative = "relative-data-" + QByteArray::number(::getpid());
    const QByteArray savedHome = qgetenv("HOME");
    ::setenv("XDG_DATA_HOME", relative.constData(), 1);
    ::setenv("HOME", QFile::encodeName(home_.path()).constData(), 1);

    QString programDirectory;
    const int exitCode = Run([&](MainWindow& window) {
        programDirectory = QApplication::applicationDirPath();
        window.close();
    });
    ::setenv("HOME", savedHome.constData(), 1);

    EXPECT_EQ(exitCode, 0);
    const QString data = home_.path() + QStringLiteral("/.local/share/whois-desktop/");
    EXPECT_TRUE(ReadAll(data + QLatin1String(kSkinLibraryName)) == embedded::kSkinEngineLibrary);
    EXPECT_TRUE(ReadAll(data + QLatin1String(kSkinFileName)) == embedded::kSkinFile);
    ASSERT_FALSE(programDirectory.isEmpty());
    const QDir besideProgram(programDirectory);
    EXPECT_FALSE(besideProgram.exists(QString::fromLatin1(relative)));
    // Removes the directory if a failing run created it, so it does not outlive the test.
    QDir(besideProgram.filePath(QString::fromLatin1(relative))).removeRecursively();
}

TEST_F(StartupTest, NamesTheDesktopEntryThatIsInstalled)
{
    // Wayland compositors find the window's entry, and so its icon, by this name.
    QString entry;
    const int exitCode = Run([&](MainWindow& window) {
        // Read while the application still exists inside the run.
        entry = QApplication::desktopFileName();
        window.close();
    });
    EXPECT_EQ(exitCode, 0);
    ASSERT_FALSE(entry.isEmpty());
    // WHOIS_DATA_DIR is fixed at build time; the entry name plus ".desktop" must name a file
    // there.
    EXPECT_TRUE(
        QFile::exists(QStringLiteral(WHOIS_DATA_DIR "/") + entry + QStringLiteral(".desktop")))
        << entry.toStdString();
}

TEST(ReleaseLookupStateTest, EmptiesEveryTextAndMayRunAgain)
{
    // The six texts are set non-empty and followUpPending is 1. The second call checks that
    // releasing an already emptied state is harmless.
    LookupState state{"a", "b", "c", "d", "e", "f", 1};
    ReleaseLookupState(state);
    ReleaseLookupState(state);
    // Checks each of the six text members.
    for (const Text* text : {&state.currentServer, &state.previousServer, &state.referralServer,
                             &state.resultText, &state.previousResultText, &state.savedQueryText}) {
        EXPECT_TRUE(text->empty());
    }
    EXPECT_EQ(state.followUpPending, 0);
}

} // namespace
} // namespace whois::app
