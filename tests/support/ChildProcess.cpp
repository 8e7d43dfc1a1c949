/*
 * Runs a program as a child with posix_spawn and collects what it writes. Standard input comes
 * from /dev/null. Standard output goes to a pipe, a raw pseudo-terminal or an existing file, and
 * standard error goes to a pipe or a raw pseudo-terminal. The parent closes its copies of the
 * child's ends, then polls the reading ends until each reports an end or the deadline passes. It
 * then kills the child if the deadline passed, and reaps it.
 */
#include "support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// The process's own environment; the child gets it after the entries passed in.
extern char** environ;

namespace whois::test {

namespace {

// Both ends of a pseudo-terminal in raw mode (bytes pass unchanged).
bool OpenTerminal(int& childEnd, int& readEnd)
{
    // openpty's first out-argument is the side read here, and the second is the side the child
    // gets as its descriptor.
    if (::openpty(&readEnd, &childEnd, nullptr, nullptr, nullptr) != 0) {
        return false;
    }
    // Raw mode is set on the child's side so that no echo or newline translation changes the
    // bytes; the current settings from tcgetattr seed cfmakeraw.
    termios raw{};
    ::tcgetattr(childEnd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(childEnd, TCSANOW, &raw);
    ::fcntl(readEnd, F_SETFD, FD_CLOEXEC);
    ::fcntl(childEnd, F_SETFD, FD_CLOEXEC);
    return true;
}

// The ends for the child's standard output: the one it writes to (-1 for a file it opens
// itself) and the one read here (-1 when nothing is read). False when they cannot be made.
bool OpenStdout(const ChildStdout& to, int& childEnd, int& readEnd)
{
    childEnd = readEnd = -1;
    if (to.terminal) {
        return OpenTerminal(childEnd, readEnd);
    }
    // For a file the child opens it itself through a spawn action, so no descriptor is made here.
    if (!to.file.empty()) {
        return true;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return false;
    }
    readEnd = pipeEnds[0];
    childEnd = pipeEnds[1];
    return true;
}

} // namespace

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment, std::chrono::milliseconds timeout,
                     const ChildStdout& stdoutTo)
{
    ChildResult result;
    int outChild = -1;
    int outRead = -1;
    int errPipe[2];
    if (!OpenStdout(stdoutTo, outChild, outRead)) {
        return result;
    }
    // In both forms errPipe[0] is read here and errPipe[1] goes to the child.
    const bool errOpened = stdoutTo.errTerminal ? OpenTerminal(errPipe[1], errPipe[0])
                                                : ::pipe2(errPipe, O_CLOEXEC) == 0;
    if (!errOpened) {
        ::close(outChild);
        ::close(outRead);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 reads /dev/null, so a child that reads input sees end of file at once instead
    // of blocking.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outChild >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outChild, 1);
    } else {
        // Opened without O_CREAT, so the file must already exist.
        posix_spawn_file_actions_addopen(&actions, 1, stdoutTo.file.c_str(), O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    // In envp the given entries come before every inherited entry.
    std::vector<std::string> variables(environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    // These pointers borrow from argv and variables, which both outlive the spawn call.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn takes args[0] as a path and does not search PATH.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its copies of the child's writing ends; while they stay open, the reading
    // ends would never see an end after the child exits.
    if (outChild >= 0) {
        ::close(outChild);
    }
    ::close(errPipe[1]);
    if (spawned != 0) {
        if (outRead >= 0) {
            ::close(outRead);
        }
        ::close(errPipe[0]);
        return result;
    }

    // A terminal's reading end fails with EIO once the child's end is closed: that ends it
    // as the end of a pipe does.
    const auto end = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{outRead, POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    // When standard output goes to a file, only the error stream is counted, and poll skips the
    // entry whose fd is -1.
    int open = outRead >= 0 ? 2 : 1;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // EINTR only repeats the loop with a freshly computed remaining time; any other poll
        // failure stops the collecting.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // Zero bytes, or an error other than EINTR (EIO for a terminal), closes that stream
            // and counts it as done.
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& entry : fds) {
        if (entry.fd >= 0) {
            ::close(entry.fd);
        }
    }
    // Only a timed-out child is killed; otherwise waitpid blocks until the child exits on its own.
    if (timedOut) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Retries waitpid when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // exitStatus stays -1 after a timeout or when the child was ended by a signal.
    if (!timedOut && WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

} // namespace whois::test
