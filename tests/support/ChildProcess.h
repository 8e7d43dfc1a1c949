#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace whois::test {

// What a finished child process left behind.
struct ChildResult {
    int exitStatus = -1; // -1 when it did not exit normally or in time
    std::string out;
    std::string err;
};

// Where the child's standard output goes: a pipe, read into ChildResult::out; a
// pseudo-terminal in raw mode (bytes pass unchanged), read likewise; or a file.
struct ChildStdout {
    bool terminal = false;
    std::string file;         // when not empty and not a terminal: opened for writing, nothing read
    bool errTerminal = false; // standard error a pseudo-terminal too, read into `err`
};

// Runs `argv` with `environment` added to this process's environment, no standard input,
// its standard output as `stdoutTo` says and its standard error captured; kills it after
// `timeout`.
ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::vector<std::string>& environment = {},
                     std::chrono::milliseconds timeout = std::chrono::seconds{30},
                     const ChildStdout& stdoutTo = {});

} // namespace whois::test
