#include "SkinInstaller.h"

#include "EmbeddedFiles.h"
#include "files/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace whois::app {

bool WriteFileAtomically(const QString& path, std::string_view bytes)
{
    if (path.isEmpty()) {
        return false;
    }
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
    // Only a regular file is compared, read without following a link or waiting on a FIFO.
    if (ReadRegularFile(target, bytes.size()) == bytes) {
        return true;
    }
    return ReplaceFile(target, bytes).written;
}

QString SkinDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // Not QDir::isAbsolutePath, which takes ":name" for a resource path.
    if (!base.startsWith(QLatin1Char('/'))) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/whois-desktop");
}

SkinEngine::~SkinEngine()
{
    if (library_ != nullptr) {
        dlclose(library_);
    }
}

SkinLoadResult SkinEngine::Load(std::string_view libraryBytes)
{
    if (library_ != nullptr) {
        return {SkinLoadFailure::NotLoaded, "already loaded"};
    }
    const int fd = ::memfd_create(kSkinLibraryName, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return {SkinLoadFailure::NoMemoryFile, std::strerror(errno)};
    }
    // Sealed once written: nothing, not even this process, can change them before the load.
    constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (!WriteAll(fd, libraryBytes) || ::fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        const int error = errno;
        ::close(fd);
        return {SkinLoadFailure::NoMemoryFile, std::strerror(error)};
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::close(fd); // the mapping keeps what it needs
    if (library == nullptr) {
        const char* error = dlerror();
        return {SkinLoadFailure::NotLoaded, error != nullptr ? error : "not a library"};
    }
    void* entry = dlsym(library, kSkinEntryName);
    if (entry == nullptr) {
        dlclose(library);
        return {SkinLoadFailure::NoEntryPoint, std::string("no ") + kSkinEntryName};
    }
    library_ = library;
    attach_ = reinterpret_cast<AttachFunction>(entry);
    return {};
}

int SkinEngine::Attach(const QString& skinPath) const
{
    if (attach_ == nullptr) {
        return 0;
    }
    return attach_(QFile::encodeName(skinPath).constData(), "");
}

SkinLoadResult InstallSkin(const QString& directory, SkinEngine& engine,
                           std::string_view engineBytes)
{
    QDir().mkpath(directory);
    const QString libraryPath = QDir(directory).absoluteFilePath(QLatin1String(kSkinLibraryName));
    const QString skinPath = QDir(directory).absoluteFilePath(QLatin1String(kSkinFileName));

    // Written for whoever looks for it there, but loaded from the program's own bytes only:
    // the directory may be one that someone else can write. A failed write is not fatal.
    WriteFileAtomically(libraryPath, engineBytes);
    WriteFileAtomically(skinPath, embedded::kSkinFile);

    SkinLoadResult loaded = engine.Load(engineBytes);
    if (loaded.failure == SkinLoadFailure::None) {
        engine.Attach(skinPath);
    }
    return loaded;
}

} // namespace whois::app
