/*
 * Turns the program's arguments into a CommandLine, or into the first message saying what is wrong
 * with them, and holds the help text. ParseCommandLine walks the arguments once, from left to
 * right. An argument that is not an option becomes a query, a flag sets a field, and an option
 * that takes a value uses up the next argument, which ParseNumber checks where a number is wanted.
 * After the walk it checks the options against each other, checks that there is something to do,
 * and checks that each query can be sent. The first problem found ends parsing, and no CommandLine
 * comes back with the error.
 */
#include "CommandLine.h"

#include "EscapeControls.h"

#include <charconv>

namespace whois::cli {
namespace {

// The upper bound for --jobs, also quoted in its error message; the help text writes 64 out
// separately.
constexpr int kMostJobs = 64;

// Accepts only when the whole of `text` is a decimal int within [lowest, highest]. For example,
// "8" passes for 1..64, while "08x", "0", "65", "+8", " 8" and "" all fail.
std::optional<int> ParseNumber(const std::string& text, int lowest, int highest)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // A number followed by anything, such as "12abc", leaves `end` short of the text's end and is
    // refused; an int overflow sets `error`.
    if (error != std::errc() || end != text.data() + text.size() || number < lowest ||
        number > highest) {
        return std::nullopt;
    }
    return number;
}

} // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    // The loop works by index because an option with a value moves `i` past that value.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument and a lone "-" count as queries, not options; an empty query is
        // refused further down.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            line.queries.push_back(argument);
            continue;
        }
        // "--" itself is dropped, and every argument after it is a query, even "--help".
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--verbose" || argument == "-v") {
            line.verbose = true;
        } else if (argument == "--no-follow") {
            line.follow = false;
        } else if (argument == "--no-rdap") {
            line.rdap = false;
        } else if (argument == "--rdap") {
            line.rdapOnly = true;
        } else if (argument == "--json") {
            line.json = true;
        } else if (argument == "--quiet" || argument == "-q") {
            line.quiet = true;
        } else if (argument == "-h" || argument == "--host" || argument == "-p" ||
                   argument == "--port" || argument == "--iana-server" || argument == "--ca-file" ||
                   argument == "--file" || argument == "-f" || argument == "--jobs" ||
                   argument == "-j") {
            // An option given as the last argument has no value to take.
            if (i + 1 >= arguments.size()) {
                return {std::nullopt, "option " + argument + " needs a value"};
            }
            // The next argument is taken as the value even if it starts with '-', so in "-h -v"
            // the host is "-v". When an option is repeated, the last value wins.
            const std::string& value = arguments[++i];
            if (argument == "--ca-file" || argument == "--file" || argument == "-f") {
                if (value.empty()) {
                    return {std::nullopt, "option " + argument + " needs a file"};
                }
                (argument == "--ca-file" ? line.caFile : line.file) = value;
            } else if (argument == "--jobs" || argument == "-j") {
                const auto jobs = ParseNumber(value, 1, kMostJobs);
                if (!jobs) {
                    return {std::nullopt, "bad number of jobs '" + value +
                                              "': give a number from 1 to " +
                                              std::to_string(kMostJobs)};
                }
                line.jobs = *jobs;
            } else if (argument == "-h" || argument == "--host" || argument == "--iana-server") {
                if (value.empty()) {
                    return {std::nullopt, "option " + argument + " needs a host name"};
                }
                (argument == "--iana-server" ? line.ianaServer : line.host) = value;
            } else if (const auto port = ParseNumber(value, 1, 65535)) {
                line.port = *port;
            } else {
                return {std::nullopt, "bad port '" + value + "': give a number from 1 to 65535"};
            }
        } else {
            return {std::nullopt, "unknown option '" + argument + "'"};
        }
    }
    // This check runs after the loop, so the order does not matter: "--rdap --no-rdap" and
    // "--no-rdap --rdap" both fail.
    if (line.rdapOnly && !line.rdap) {
        return {std::nullopt, "--rdap and --no-rdap contradict each other"};
    }
    // --help or --version needs no query, and --file alone counts as something to do.
    if (!line.help && !line.version && line.queries.empty() && line.file.empty()) {
        return {std::nullopt, "no query given"};
    }
    for (const std::string& query : line.queries) {
        // A query made only of spaces and tabs, such as "  ", is refused; so is an empty query.
        if (query.find_first_not_of(" \t") == std::string::npos) {
            return {std::nullopt, "an empty query was given"};
        }
        // A line break would send the server a second line; other controls are commands to
        // whatever shows the query.
        const std::string shown = EscapeControls(query, LineBreaks::Escape);
        // Any escape lengthens the text, so any difference means a control byte. For example,
        // "a\tb" shows as "a\x09b" and is refused, while bytes that are not valid UTF-8 but are
        // not controls pass through.
        if (shown != query) {
            return {std::nullopt,
                    "the query \"" + shown + "\" holds a control character; nothing was sent"};
        }
    }
    // An empty error means success.
    return {line, {}};
}

std::string UsageText()
{
    // The defaults and bounds in this text (43, 4, 64, whois.iana.org) are written out by hand
    // here, not read from CommandLine or kMostJobs.
    return "Usage: whois-lookup [options] QUERY...\n"
           "       whois-lookup [options] --file FILE [QUERY...]\n"
           "Looks up each QUERY (a domain, host name, web address, IP address or AS number)\n"
           "the way the whois-desktop window does and prints the final answer: over port 43,\n"
           "through IANA's server when the directory has none, and over RDAP where port 43\n"
           "gives nothing. Many queries run at once, paced per server, and their answers\n"
           "come out in the order the queries were given.\n"
           "\n"
           "Options:\n"
           "  -h, --host HOST   ask HOST first instead of the directory's server\n"
           "  -p, --port PORT   the port of every whois server asked (default 43)\n"
           "      --no-follow   print the first answer; follow no referral\n"
           "      --rdap        ask RDAP only (HTTPS), not port 43\n"
           "      --no-rdap     ask port 43 only, never RDAP\n"
           "      --json        print one JSON object per query, a line each: its outcome,\n"
           "                    server, record, text, failures and RDAP answer\n"
           "  -f, --file FILE   read more queries from FILE, one a line (- for standard\n"
           "                    input; blank lines and lines starting with # skipped)\n"
           "  -j, --jobs N      run N lookups at once (default 4, at most 64)\n"
           "  -q, --quiet       show no status line on a terminal\n"
           "      --ca-file FILE\n"
           "                    trust the authorities in FILE instead of the system's\n"
           "      --iana-server HOST\n"
           "                    ask HOST instead of whois.iana.org when the first server\n"
           "                    cannot be used\n"
           "  -v, --verbose     print each step (server, bytes, time, how it ended) on\n"
           "                    standard error\n"
           "      --help        print this help and exit\n"
           "      --version     print the version and exit\n"
           "\n"
           "On a terminal, control characters in answers are shown as \\xHH.\n"
           "\n"
           "Exit status: 0 when every query was answered or found no match, 1 when one was\n"
           "limited, failed or had no service, or an answer could not be written, 2 for\n"
           "bad usage (a query holding a control character included).\n";
}

} // namespace whois::cli
