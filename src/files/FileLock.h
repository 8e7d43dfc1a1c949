#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace whois {

// An exclusive lock on a lock file (flock), held until the object is destroyed, so that
// copies of the program reading, merging and replacing one file take turns.
class FileLock {
  public:
    // Takes the lock on `path`, creating the file (mode 0600, missing directories 0700) when
    // it is missing. Never follows a link at `path`, never opens anything but a regular file,
    // and waits at most `timeout` for another holder; not held, with the reason, otherwise.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds timeout);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    // Why the lock is not held; empty when it is.
    const std::string& Reason() const { return reason_; }

  private:
    int fd_ = -1;
    std::string reason_;
};

} // namespace whois
