/*
 * Holds an exclusive flock on a lock file for as long as the FileLock lives. The constructor
 * creates the parent directories, opens or creates the file, checks that it is a regular file and
 * then polls flock until it succeeds or the deadline passes. On any failure the descriptor is
 * closed, fd_ stays -1 and reason_ holds a message. On success fd_ keeps the descriptor, and the
 * destructor's close releases the lock.
 */
#include "files/FileLock.h"

#include "files/PrivateDirectories.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace whois {
namespace {

// Builds messages such as "cannot open /a/b.lock: Permission denied", using strerror's text for
// the errno.
std::string Failure(std::string_view what, const std::filesystem::path& path, int error)
{
    return std::string(what) + ' ' + path.string() + ": " + std::strerror(error);
}

} // namespace

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds timeout)
{
    // The deadline is fixed before the directories are made and the file is opened, so the whole
    // constructor counts against timeout, not only the waiting.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (const int error = MakePrivateDirectories(path.parent_path()); error != 0) {
        reason_ = Failure("cannot create", path.parent_path(), error);
        return;
    }
    // Non-blocking, so that a FIFO put there cannot hold the open up.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason_ = Failure("cannot open", path, errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        reason_ = "cannot lock " + path.string() + ": not a regular file";
        return;
    }
    // flock itself would wait for ever; it is asked again, more slowly each time, until the
    // deadline.
    std::chrono::milliseconds pause{1};
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const auto now = std::chrono::steady_clock::now();
        // An interrupted flock is retried at once, without sleeping and without checking the
        // deadline.
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || now >= deadline) {
            ::close(fd);
            reason_ = error == EWOULDBLOCK
                          ? "cannot lock " + path.string() + ": still held by another"
                          : Failure("cannot lock", path, error);
            return;
        }
        // With a 20 ms timeout the sleeps come out at about 1, 2, 4 and 8 ms, then 5. The pause
        // doubles up to a cap of 16 ms, and the last sleep is cut to what is left before the
        // deadline.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{16});
    }
    fd_ = fd;
}

FileLock::~FileLock()
{
    if (fd_ >= 0) {
        ::close(fd_); // lets the lock go
    }
}

} // namespace whois
