// The real whois-lookup binary against whois servers on loopback addresses sharing a port.
#include "support/CaseName.h"
#include "support/ChildProcess.h"
#include "support/LoopbackWhoisServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace whois {
namespace {

using test::Answer;
using test::LoopbackWhoisServer;

// Arguments to run with.
struct ArgumentsCase : test::NamedCase {
    // May hold "PORT", which the test replaces with the shared port.
    std::vector<std::string> arguments;
};

// A record with Chinese text, as a server sends it in UTF-8.
const std::string kRecord = "Domain Name: example.com\r\nRegistrant: 示例公司\r\n";

// Starts whois servers on several loopback addresses and runs the binary with --no-rdap unless a
// test asks for --rdap.
class WhoisLookupTest : public testing::Test {
  protected:
    // The first server takes port 0 and each later one reuses the first's port. All addresses
    // share one port, so a single -p and any referral by address reach each of them.
    LoopbackWhoisServer& Serve(const char* address, std::vector<test::ConnectionScript> scripts)
    {
        const std::uint16_t shared = servers.empty() ? 0 : servers.front()->Port();
        servers.push_back(std::make_unique<LoopbackWhoisServer>(std::move(scripts), shared,
                                                                std::chrono::seconds{30}, address));
        // EXPECT rather than ASSERT: gtest's ASSERT needs a void function, and this one returns a
        // reference.
        EXPECT_TRUE(servers.back()->Listening());
        return *servers.back();
    }

    // Needs at least one server started first, since it reads the front of the list.
    std::string Port() const { return std::to_string(servers.front()->Port()); }

    test::ChildResult Run(std::vector<std::string> arguments, const test::ChildStdout& out = {})
    {
        arguments.insert(arguments.begin(), WHOIS_LOOKUP_PATH);
        // Port 43 only unless a test asks for RDAP: RDAP's servers are not on loopback.
        if (std::find(arguments.begin(), arguments.end(), "--rdap") == arguments.end()) {
            // Inserted right after the binary path, ahead of the test's own options.
            arguments.insert(arguments.begin() + 1, "--no-rdap");
        }
        // The cache is the shared TempDir, not a per-test directory.
        return test::RunChild(arguments, {"XDG_CACHE_HOME=" + testing::TempDir()},
                              std::chrono::seconds{30}, out);
    }

    std::vector<std::unique_ptr<LoopbackWhoisServer>> servers;
};

TEST_F(WhoisLookupTest, PrintsTheAnswerAsTheServerSentIt)
{
    LoopbackWhoisServer& server = Serve("127.0.0.1", {Answer(kRecord)});

    const test::ChildResult result =
        Run({"-h", "127.0.0.1", "-p", Port(), "https://www.Example.COM/path"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, kRecord);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(server.Received(0), "example.com\r\n");
}

TEST_F(WhoisLookupTest, FollowsTheReferralUnlessToldNotTo)
{
    const std::string registryAnswer = "Domain Name: EXAMPLE.COM\r\n" + std::string(200, 'x') +
                                       "\r\nRegistrar WHOIS Server: 127.0.0.2\r\n";
    // Long enough that the registry's answer does not come back in its place.
    const std::string registrarAnswer = kRecord + std::string(100, 'y') + "\r\n";
    Serve("127.0.0.1", {Answer(registryAnswer)});
    Serve("127.0.0.2", {Answer(registrarAnswer)});

    const test::ChildResult followed = Run({"-h", "127.0.0.1", "-p", Port(), "example.com"});
    EXPECT_EQ(followed.exitStatus, 0) << followed.err;
    // Only the registrar's answer is printed, not the registry's.
    EXPECT_EQ(followed.out, registrarAnswer);

    const test::ChildResult first =
        Run({"--no-follow", "-h", "127.0.0.1", "-p", Port(), "example.com"});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.out, registryAnswer);
    // One connection over both runs: the --no-follow run did not contact the registrar.
    EXPECT_EQ(servers[1]->ConnectionCount(), 1u);
}

TEST_F(WhoisLookupTest, SeveralQueriesAreSeparatedByABlankLine)
{
    // Two answers, one per query connection. The first ends with a newline and the second does
    // not.
    Serve("127.0.0.1", {Answer("first\n"), Answer("second")});

    const test::ChildResult result = Run({"-h", "127.0.0.1", "-p", Port(), "a.com", "b.com"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // "first\n" + "\n" separator + "second" + an added "\n". A newline is added only where the
    // answer lacks one.
    EXPECT_EQ(result.out, "first\n\nsecond\n");
    EXPECT_EQ(servers[0]->Received(1), "b.com\r\n");
}

TEST_F(WhoisLookupTest, NoAnswerNamesEveryServerAndItsReason)
{
    // Only there so Port() has a value. This server's answer is never asked for.
    Serve("127.0.0.1", {Answer("unused")});

    // Nothing listens on 127.0.0.9 or 127.0.0.10.
    const test::ChildResult result =
        Run({"-h", "127.0.0.9", "--iana-server", "127.0.0.10", "-p", Port(), "example.com"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    // The query line comes first, then one line per server in the order it was asked.
    EXPECT_EQ(result.err, "whois-lookup: no answer for \"example.com\"\n"
                          "whois-lookup: 127.0.0.9: connection refused\n"
                          "whois-lookup: 127.0.0.10: connection refused\n");
}

TEST_F(WhoisLookupTest, OneQueryWithoutAnAnswerMakesTheStatusOne)
{
    Serve("127.0.0.1", {Answer(kRecord)});

    const test::ChildResult result =
        Run({"-h", "127.0.0.1", "-p", Port(), "--iana-server", "127.0.0.10", "example.com", "-h",
             "127.0.0.9", "example.org"});
    // The last -h wins for every query.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
}

// The whole path on standard error: each server asked and why, the request it was sent,
// each address tried, how each exchange ended and the real reason of each failure.
TEST_F(WhoisLookupTest, VerboseReportsEachStepOnStandardError)
{
    Serve("127.0.0.1", {Answer(kRecord)});
    // Acting as IANA, it answers with a referral naming 127.0.0.1.
    Serve("127.0.0.2", {Answer("refer:        127.0.0.1\n")});

    // Nothing listens on 127.0.0.9.
    const test::ChildResult result = Run({"--verbose", "-h", "127.0.0.9", "--iana-server",
                                          "127.0.0.2", "-p", Port(), "example.com"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, kRecord);
    // Times vary from run to run.
    const std::string err = std::regex_replace(result.err, std::regex(", [0-9]+ ms"), ", N ms");
    EXPECT_EQ(err, "whois-lookup: request \"example.com\"\n"
                   "whois-lookup: asking 127.0.0.9 (the server given): \"example.com\"\n"
                   "whois-lookup: 127.0.0.9: connecting to 127.0.0.9\n"
                   "whois-lookup: 127.0.0.9: connection refused, N ms\n"
                   "whois-lookup: asking 127.0.0.2 (IANA, as the first server could not be "
                   "used): \"example.com\"\n"
                   "whois-lookup: 127.0.0.2: connecting to 127.0.0.2\n"
                   "whois-lookup: 127.0.0.2 [127.0.0.2]: 24 bytes, closed by the server, N ms\n"
                   "whois-lookup: asking 127.0.0.1 (the server IANA names): \"example.com\"\n"
                   "whois-lookup: 127.0.0.1: connecting to 127.0.0.1\n"
                   "whois-lookup: 127.0.0.1 [127.0.0.1]: " +
                       std::to_string(kRecord.size()) +
                       " bytes, closed by the server, N ms\n"
                       "whois-lookup: ended: answered\n");
}

// The exit status says how a lookup ended: no match is an answer, a limit is not.
TEST_F(WhoisLookupTest, LimitedAnswerIsAFailureWithItsReasonAndNoMatchIsNot)
{
    const std::string noMatch = "No match for \"ZX5V7D4V2K50L3PQ.COM\".\r\n";
    const std::string limited = "Rate limit exceeded. Try again after: 24h0m0s\r\n";
    // The two answers are used by the two runs in turn: the no-match run first, then the limited
    // run.
    Serve("127.0.0.1", {Answer(noMatch), Answer(limited)});

    const test::ChildResult none = Run(
        {"-h", "127.0.0.1", "-p", Port(), "--iana-server", "127.0.0.10", "zx5v7d4v2k50l3pq.com"});
    EXPECT_EQ(none.exitStatus, 0) << none.err;
    EXPECT_EQ(none.out, noMatch);

    const test::ChildResult refused =
        Run({"-h", "127.0.0.1", "-p", Port(), "--iana-server", "127.0.0.10", "example.com"});
    // Limited: exit 1, yet the server's text is still written to standard output.
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, limited);
    // The server's wait of 24h0m0s is reported as "24 h".
    EXPECT_EQ(refused.err, "whois-lookup: limited: no record for \"example.com\"\n"
                           "whois-lookup: 127.0.0.1: the server limits queries and refused this "
                           "one (try again in 24 h)\n");
}

// Bytes a server may send to take over a terminal: escape sequences (clear the screen, set
// the window's title), BEL, DEL, a C1 control, and a lone CR that would let a line overwrite
// the one before. Tabs, line breaks and letters stay.
const std::string kHostileRecord = "Domain Name: example.com\r\n"
                                   "Registrar: \x1b[2J\x1b]0;owned\x07"
                                   "Evil\x7f\r\n"
                                   "Note:\tC1 \xC2\x9B"
                                   "31m\r\n"
                                   "Registrant: 示例公司 € ok\r\n"
                                   "Status: real\rStatus: fake\n";
// Each control byte becomes \x with two lower-case hex digits. The C1 character (bytes C2 9B)
// becomes \x9b, and a lone CR becomes \x0d, while CRLF, tab and other non-ASCII text stay.
const std::string kHostileRecordEscaped = "Domain Name: example.com\r\n"
                                          "Registrar: \\x1b[2J\\x1b]0;owned\\x07Evil\\x7f\r\n"
                                          "Note:\tC1 \\x9b31m\r\n"
                                          "Registrant: 示例公司 € ok\r\n"
                                          "Status: real\\x0dStatus: fake\n";

TEST_F(WhoisLookupTest, ControlCharactersAreEscapedOnATerminalOnly)
{
    // Two answers, one for the terminal run and one for the pipe run.
    Serve("127.0.0.1", {Answer(kHostileRecord), Answer(kHostileRecord)});

    const test::ChildResult onTerminal =
        Run({"-h", "127.0.0.1", "-p", Port(), "example.com"}, {.terminal = true, .file = {}});
    EXPECT_EQ(onTerminal.exitStatus, 0) << onTerminal.err;
    EXPECT_EQ(onTerminal.out, kHostileRecordEscaped);

    const test::ChildResult toPipe = Run({"-h", "127.0.0.1", "-p", Port(), "example.com"});
    EXPECT_EQ(toPipe.exitStatus, 0) << toPipe.err;
    EXPECT_EQ(toPipe.out, kHostileRecord) << "a pipe gets the server's bytes";
}

TEST_F(WhoisLookupTest, ControlCharactersInMessagesAreEscaped)
{
    Serve("127.0.0.1", {Answer("unused")});

    // Nothing listens on 127.0.0.10.
    const test::ChildResult result = Run({"--verbose", "-h", "bad\x1b]0;owned\x07\nname", "-p",
                                          Port(), "--iana-server", "127.0.0.10", "example.com"});
    EXPECT_EQ(result.exitStatus, 1);
    // The newline inside the host name is shown as \x0a, like the other control bytes.
    EXPECT_NE(result.err.find("asking bad\\x1b]0;owned\\x07\\x0aname (the server given)"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("whois-lookup: bad\\x1b]0;owned\\x07\\x0aname: "), std::string::npos)
        << result.err;
    // No raw ESC or BEL byte may reach standard error anywhere, not only in the two lines checked
    // above.
    EXPECT_EQ(result.err.find_first_of("\x1b\x07"), std::string::npos) << result.err;
}

// A query holding a control character would let the command line send more than one line,
// or bytes the server takes as commands; it is refused before anything is sent.
struct ControlQueryCase : test::NamedCase {
    std::string query;
    const char* shown; // in the message
};

class WhoisLookupControlQueryTest : public WhoisLookupTest,
                                    public testing::WithParamInterface<ControlQueryCase> {};

TEST_P(WhoisLookupControlQueryTest, IsRefusedAndNothingIsSent)
{
    LoopbackWhoisServer& server = Serve("127.0.0.1", {Answer(kRecord)});

    // Exit status 2, the same as the usage errors, and the server sees no connection.
    const test::ChildResult result = Run({"-h", "127.0.0.1", "-p", Port(), GetParam().query});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(std::string("whois-lookup: the query \"") + GetParam().shown +
                              "\" holds a control character; nothing was sent"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

// A tab is refused too, and the C1 control U+0085 (bytes C2 85) is shown as \x85.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhoisLookupControlQueryTest,
    testing::Values(
        ControlQueryCase{{"LineBreak"}, "example.com\r\nsecond", "example.com\\x0d\\x0asecond"},
        ControlQueryCase{{"LineFeed"}, "example.com\nsecond", "example.com\\x0asecond"},
        ControlQueryCase{{"Escape"}, "\x1b[31mexample.com", "\\x1b[31mexample.com"},
        ControlQueryCase{{"Tab"}, "domain\texample.com", "domain\\x09example.com"},
        ControlQueryCase{{"Delete"}, "example.com\x7f", "example.com\\x7f"},
        ControlQueryCase{{"C1Control"}, "example.com\xC2\x85", "example.com\\x85"}),
    test::CaseName());

// An answer that cannot be written out is no success.
class WhoisLookupFullDiskTest : public WhoisLookupTest,
                                public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(WhoisLookupFullDiskTest, FailedWriteIsAnError)
{
    Serve("127.0.0.1", {Answer(kRecord)});
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments) {
        if (argument == "PORT") {
            argument = Port();
        }
    }

    // Writes to /dev/full fail with "no space", so every write to standard output fails.
    const test::ChildResult result = Run(arguments, {.terminal = false, .file = "/dev/full"});
    // Status 1 even for --help and --version, which otherwise exit 0.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("whois-lookup: cannot write to standard output: "), std::string::npos)
        << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhoisLookupFullDiskTest,
    testing::Values(ArgumentsCase{{"Answer"}, {"-h", "127.0.0.1", "-p", "PORT", "example.com"}},
                    ArgumentsCase{{"Help"}, {"--help"}}, ArgumentsCase{{"Version"}, {"--version"}}),
    test::CaseName());

struct UsageCase : test::NamedCase {
    std::vector<std::string> arguments;
    int status;
    const char* outContains;
    const char* errContains;
};

class WhoisLookupUsageTest : public WhoisLookupTest,
                             public testing::WithParamInterface<UsageCase> {};

TEST_P(WhoisLookupUsageTest, AnswersBadUsageWithAClearMessage)
{
    const UsageCase& c = GetParam();
    const test::ChildResult result = Run(c.arguments);
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    // An empty expected string always matches, since find("") returns 0. Empty fields therefore
    // place no condition on that stream.
    EXPECT_NE(result.out.find(c.outContains), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.errContains), std::string::npos) << result.err;
}

// 70000 is above the 16-bit port range. "-h" given last has no value, and a blank query counts as
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, WhoisLookupUsageTest,
    testing::Values(
        UsageCase{{"Help"}, {"--help"}, 0, "Usage: whois-lookup", ""},
        UsageCase{{"Version"}, {"--version"}, 0, "whois-lookup ", ""},
        UsageCase{{"NoQuery"}, {}, 2, "", "no query given"},
        UsageCase{{"UnknownOption"}, {"--colour", "a.com"}, 2, "", "unknown option '--colour'"},
        UsageCase{{"PortNotANumber"}, {"-p", "abc", "a.com"}, 2, "", "bad port 'abc'"},
        UsageCase{{"PortOutOfRange"}, {"-p", "70000", "a.com"}, 2, "", "bad port '70000'"},
        UsageCase{{"HostWithoutValue"}, {"a.com", "-h"}, 2, "", "option -h needs a value"},
        UsageCase{{"EmptyQuery"}, {"  "}, 2, "", "an empty query was given"}),
    test::CaseName());

} // namespace
} // namespace whois
