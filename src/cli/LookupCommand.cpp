/*
 * Runs the command line's queries and writes each result: the answer on standard output and
 * messages on standard error, or one JSON line per query. RunLookups opens the QueryReader, fills
 * LookupOptions from the CommandLine, and gives the queries to a LookupBatch that runs on one
 * event loop, with name lookups on that same loop. For each result, in order, the batch calls
 * `emit`, which calls Report; its tick redraws the status line. A Reporter is attached only with
 * --verbose and writes each step of a lookup. Text bound for standard error goes through Shown,
 * and the status line is cleared before writing.
 */
#include "LookupCommand.h"

#include "EscapeControls.h"
#include "JsonResult.h"
#include "LookupBatch.h"
#include "QueryReader.h"
#include "StatusLine.h"

#include "encoding/CodePageConversion.h"
#include "lookup/FailureText.h"
#include "lookup/LookupSession.h"
#include "net/AresResolver.h"
#include "net/PollEventLoop.h"
#include "text/TextOperations.h"

#include <chrono>
#include <memory>
#include <string_view>

#include <unistd.h>

namespace whois::cli {
namespace {

// Names, queries and what servers said, inside a message: on the message's one line, their
// control characters escaped.
std::string Shown(std::string_view text)
{
    // Escape mode also escapes tab and line breaks, so each message stays on its one line.
    return EscapeControls(text, LineBreaks::Escape);
}

// Failure lines, each as a message.
void SayLines(Output& err, const std::string& lines)
{
    // Each failure line gets its own "whois-lookup: " prefix.
    for (const std::string& line : SplitText(lines, "\n")) {
        err << "whois-lookup: " << Shown(line) << "\n";
    }
}

const char* DescribeEnd(AnswerEnd end)
{
    switch (end) {
    case AnswerEnd::Closed:
        return "closed by the server";
    case AnswerEnd::Silence:
        return "cut short: the server fell silent";
    case AnswerEnd::SizeCap:
        return "cut short: the size bound";
    case AnswerEnd::Deadline:
        return "cut short: the time bound";
    case AnswerEnd::Reset:
        return "cut short: connection reset";
    }
    // This is reached only for a value outside the listed enumerators.
    return "";
}

const char* DescribeReading(Port43Reading::Kind kind)
{
    switch (kind) {
    case Port43Reading::Kind::Record:
        // A plain record adds nothing after the description of how the answer ended.
        return "";
    case Port43Reading::Kind::NoMatch:
        return ", no match";
    case Port43Reading::Kind::Limited:
        return ", limited";
    }
    return "";
}

// Each step of one lookup on standard error, for --verbose: with the query first when
// several run at once.
class Reporter : public LookupObserver {
  public:
    // `prefix` is "query: " when several queries run and empty otherwise, as RunLookups sets it.
    Reporter(Output& err, StatusLine& status, const FailureBounds& bounds, std::string prefix)
        : err_(err), status_(status), bounds_(bounds), prefix_(std::move(prefix))
    {
    }

    void LookupStarted(const std::string& request) override { Say("request \"" + request + "\""); }
    void StepTaken(const StepReport& report) override
    {
        // For an RDAP step, `server` holds the URL fetched; an empty one means no RDAP service was
        // found.
        if (IsRdapStep(report.step)) {
            Say(std::string(RouteStepName(report.step)) + ": " +
                (report.server.empty() ? std::string("no RDAP service for this query")
                                       : "GET " + report.server));
            return;
        }
        Say("asking " + report.server + " (" + RouteStepName(report.step) + "): \"" +
            report.request + "\"");
    }
    void AttemptStarted(const std::string& server, const std::string& address) override
    {
        Say(server + ": connecting to " + address);
    }
    void ExchangeEnded(const ExchangeReport& report) override
    {
        std::string line = report.server;
        if (!report.address.empty()) {
            line += " [" + report.address + "]";
        }
        // The failure text replaces the byte count only when there is no reading or nothing
        // arrived; a failure after bytes were read still reports the bytes.
        if (report.failure && (!report.reading || report.bytes == 0)) {
            line += ": " + DescribeFailure(*report.failure, Language::English, bounds_);
        } else {
            line += ": " + std::to_string(report.bytes) + " bytes";
            // How the answer ended describes a port-43 read, so RDAP lines give only the byte
            // count.
            if (!IsRdapStep(report.step)) {
                line += std::string(", ") + DescribeEnd(report.end);
            }
            if (report.reading) {
                line += DescribeReading(*report.reading);
            }
        }
        Say(line + ", " + std::to_string(report.elapsed.count()) + " ms");
        if (!report.notFollowed.empty()) {
            Say("not following \"" + report.notFollowed + "\": not a host name");
        }
    }
    void Paced(const std::string& server, bool waiting) override
    {
        // Only the start of a wait is reported; the end of a wait prints nothing.
        if (waiting) {
            Say(server + ": waiting for the server's query limits");
        }
    }
    void LookupFinished(const LookupOutcome& finished) override
    {
        Say(std::string("ended: ") + LookupEndingName(finished.ending));
    }

  private:
    void Say(const std::string& line)
    {
        // Clearing first keeps the message off the status line, and flushing shows each step as it
        // happens.
        status_.Clear();
        err_ << "whois-lookup: " << Shown(prefix_ + line) << "\n";
        err_.Flush();
    }

    Output& err_;
    StatusLine& status_;
    FailureBounds bounds_;
    std::string prefix_;
};

// A line of the lookup's own that follows `text`, on a line of its own.
void PrintWithEnd(Output& out, const std::string& text)
{
    out << text;
    // Empty text prints nothing, not even a line end.
    if (!text.empty() && text.back() != '\n') {
        out << "\n";
    }
}

// Writes one query's result: the answer on standard output, reasons on standard error; or
// one line of JSON. True when the query was answered or found no match.
bool Report(const BatchResult& result, bool json, const FailureBounds& bounds, Output& out,
            Output& err, bool& first, StatusLine& status)
{
    // A refusal, a missing outcome, a Limited ending and a NoService ending all count as not
    // answered, even when text is printed for them.
    const bool answered = result.refusal.empty() && result.outcome &&
                          (result.outcome->ending == LookupEnding::Answered ||
                           result.outcome->ending == LookupEnding::NoMatch);
    // JSON mode writes nothing on standard error; the reasons are inside the line.
    if (json) {
        out << JsonResult(result, bounds) << "\n";
        out.Flush();
        return answered;
    }
    const auto print = [&](const std::string& text) {
        // `first` is shared across calls, so a blank line separates each printed answer from the
        // one before it.
        if (!first) {
            out << "\n";
        }
        first = false;
        PrintWithEnd(out, text);
        out.Flush();
    };
    status.Clear();
    if (!result.refusal.empty()) {
        err << "whois-lookup: " << Shown(result.refusal) << "\n";
    } else if (!result.outcome) {
        err << "whois-lookup: no answer for \"" << Shown(result.query) << "\"\n";
    } else {
        const LookupOutcome& outcome = *result.outcome;
        switch (outcome.ending) {
        case LookupEnding::Answered:
        case LookupEnding::NoMatch:
            print(outcome.answer);
            // An answer that ended any way other than the server closing is still printed,
            // followed by a note saying how it was cut short.
            if (outcome.end != AnswerEnd::Closed) {
                err << "whois-lookup: the answer from " << Shown(outcome.server) << " was "
                    << DescribeEnd(outcome.end) << "\n";
            }
            if (outcome.note) {
                SayLines(err, FailureLines({*outcome.note}, Language::English, bounds));
            }
            break;
        case LookupEnding::Limited:
            if (!outcome.answer.empty()) {
                print(outcome.answer);
            }
            err << "whois-lookup: limited: no record for \"" << Shown(result.query) << "\"\n";
            SayLines(err, FailureLines(outcome.failures, Language::English, bounds));
            break;
        case LookupEnding::NoService:
            // NoService prints its text on standard output and no message, yet the query counts as
            // not answered, so the exit status is 1.
            print(outcome.text);
            break;
        case LookupEnding::Failed:
            err << "whois-lookup: no answer for \"" << Shown(result.query) << "\"\n";
            SayLines(err, FailureLines(outcome.failures, Language::English, bounds));
            break;
        }
    }
    err.Flush();
    return answered;
}

} // namespace

int RunLookups(const CommandLine& line, Output& out, Output& err)
{
    QueryReader reader(line.queries, line.file);
    // A query source that cannot be opened exits with 2, the status for bad usage.
    if (!reader.Open()) {
        err << "whois-lookup: " << Shown(reader.Error()) << "\n";
        return 2;
    }
    PollEventLoop loop;
    // Names are looked up on this thread's loop: a command that lives for a few
    // milliseconds would spend much of them handing names to a thread and stopping it.
    AresResolver resolver(loop);

    LookupOptions options = LookupSession::ProgramOptions("whois-lookup");
    options.limits.whoisPort = line.port;
    options.limits.firstServer = line.host;
    options.limits.ianaServer = line.ianaServer;
    options.limits.useRdap = line.rdap;
    options.limits.rdapOnly = line.rdapOnly;
    options.limits.language = Language::English;
    options.limits.followReferrals = line.follow;
    options.rdap.caFile = line.caFile;
    // One query needs no pacing; many keep each server's limits.
    const bool many = !line.file.empty() || line.queries.size() > 1;
    options.pace = many;
    const FailureBounds bounds = LookupSession::BoundsOf(options);

    // The status line is drawn only for many queries, without --quiet, and when standard error is
    // a terminal.
    StatusLine status(STDERR_FILENO, many && !line.quiet && ::isatty(STDERR_FILENO) == 1);
    const bool stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    LookupBatch batch(loop, resolver, std::move(options), line.jobs);
    if (line.verbose) {
        batch.SetStepObserver([&](const std::string& query) -> std::unique_ptr<LookupObserver> {
            return std::make_unique<Reporter>(err, status, bounds, many ? query + ": " : "");
        });
    }

    int exitStatus = 0;
    bool first = true;
    const auto emit = [&](BatchResult result) {
        // In JSON mode Report does not clear the status line, so this clear keeps JSON lines on a
        // terminal from landing on it.
        if (stdoutIsTerminal) {
            status.Clear();
        }
        if (!Report(result, line.json, bounds, out, err, first, status)) {
            exitStatus = 1;
        }
        // Nothing more can be shown: no server is asked for it.
        return out.Error() == 0;
    };
    batch.Run(reader, emit, [&](const BatchProgress& progress) { status.Draw(progress); });
    status.Clear();
    // A failed write to standard output makes the status 1 whatever the lookups gave.
    return out.Error() != 0 ? 1 : exitStatus;
}

} // namespace whois::cli
