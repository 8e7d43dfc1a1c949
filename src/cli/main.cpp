#include "CommandLine.h"
#include "LookupCommand.h"
#include "Output.h"

#include <cstring>

#include <malloc.h>

#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
constexpr int kFailure = 1;
constexpr int kKeptHeapBytes = 64 * 1024 * 1024;

// An answer that did not reach standard output is a failure like one that never came.
int Finish(whois::cli::Output& out, whois::cli::Output& err, int status)
{
    if (!out.Flush()) {
        err << "whois-lookup: cannot write to standard output: " << std::strerror(out.Error())
            << "\n";
        return kFailure;
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    // The command gives its memory back as it exits. Giving the top of the heap back each
    // time it shrinks would cost a system call, and taking it again page faults.
    mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // A terminal acts on control characters: there they are shown escaped. A pipe or a file
    // gets the servers' bytes; messages never carry them raw.
    whois::cli::Output out(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
    whois::cli::Output err(STDERR_FILENO, true);
    const whois::cli::ParsedCommandLine parsed = whois::cli::ParseCommandLine(arguments);
    if (!parsed.commandLine) {
        err << "whois-lookup: " << parsed.error << "\n"
            << "Try 'whois-lookup --help' for more.\n";
        return kUsageError;
    }
    const whois::cli::CommandLine& line = *parsed.commandLine;
    if (line.help) {
        out << whois::cli::UsageText();
        return Finish(out, err, 0);
    }
    if (line.version) {
        out << "whois-lookup " << WHOIS_VERSION << "\n";
        return Finish(out, err, 0);
    }
    return Finish(out, err, whois::cli::RunLookups(line, out, err));
}
