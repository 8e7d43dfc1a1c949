#include "LookupCommand.h"

#include "EscapeControls.h"

#include "encoding/CodePageConversion.h"
#include "lookup/FailureText.h"
#include "lookup/LookupSession.h"
#include "net/PollEventLoop.h"
#include "net/SystemResolver.h"
#include "text/TextOperations.h"

#include <chrono>
#include <string_view>

namespace whois::cli {
namespace {

// Far beyond the longest route a lookup can take (six servers, each bounded).
constexpr auto kLookupBound = std::chrono::minutes(10);

// Names, queries and what servers said, inside a message: on the message's one line, their
// control characters escaped.
std::string Shown(std::string_view text)
{
    return EscapeControls(text, LineBreaks::Escape);
}

// Failure lines, each as a message.
void SayLines(Output& err, const std::string& lines)
{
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
    return "";
}

const char* DescribeReading(Port43Reading::Kind kind)
{
    switch (kind) {
    case Port43Reading::Kind::Record:
        return "";
    case Port43Reading::Kind::NoMatch:
        return ", no match";
    case Port43Reading::Kind::Limited:
        return ", limited";
    }
    return "";
}

// The boxes of a window that is not there: the query as given, the answers kept. Writing
// the result raises the content-changed event as the window's box does.
class HeadlessBoxes : public LookupBoxes {
  public:
    std::string query; // UTF-8
    LookupSession* session = nullptr;

    Text ReadQueryBox() const override
    {
        return Utf16ToMultiByte(MultiByteToUtf16(query, CodePage::Utf8), CodePage::Cp936);
    }
    std::string ReadQueryBoxUtf8() const override { return query; }
    void WriteServerBox(const std::string&) override {}
    void WriteResultBox(const std::string&) override
    {
        if (session != nullptr) {
            session->StartFollowUp();
        }
    }
};

class Reporter : public LookupObserver {
  public:
    Reporter(Output& err, bool verbose, const FailureBounds& bounds)
        : err_(err), verbose_(verbose), bounds_(bounds)
    {
    }

    std::optional<LookupOutcome> outcome;

    void LookupStarted(const std::string& request) override
    {
        outcome.reset();
        Say("request \"" + request + "\"");
    }
    void StepTaken(const StepReport& report) override
    {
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
        if (report.failure && (!report.reading || report.bytes == 0)) {
            line += ": " + DescribeFailure(*report.failure, Language::English, bounds_);
        } else {
            line += ": " + std::to_string(report.bytes) + " bytes";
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
    void LookupFinished(const LookupOutcome& finished) override
    {
        outcome = finished;
        Say(std::string("ended: ") + LookupEndingName(finished.ending));
    }

  private:
    void Say(const std::string& line)
    {
        if (verbose_) {
            err_ << "whois-lookup: " << Shown(line) << "\n";
            err_.Flush();
        }
    }

    Output& err_;
    bool verbose_;
    FailureBounds bounds_;
};

// A line of the lookup's own that follows `text`, on a line of its own.
void PrintWithEnd(Output& out, const std::string& text)
{
    out << text;
    if (!text.empty() && text.back() != '\n') {
        out << "\n";
    }
}

} // namespace

int RunLookups(const CommandLine& line, Output& out, Output& err)
{
    PollEventLoop loop;
    SystemResolver resolver(loop);
    // A worker starts while the lookup is set up, ready for the first server's name.
    resolver.PrepareWorker();
    LookupState state;
    HeadlessBoxes boxes;

    LookupSession::Options options = LookupSession::ProgramOptions("whois-lookup");
    options.limits.whoisPort = line.port;
    options.limits.firstServer = line.host;
    options.limits.ianaServer = line.ianaServer;
    options.limits.useRdap = line.rdap;
    options.limits.rdapOnly = line.rdapOnly;
    options.limits.language = Language::English;
    options.rdap.caFile = line.caFile;
    options.limits.followReferrals = line.follow;
    Reporter reporter(err, line.verbose, LookupSession::BoundsOf(options));
    LookupSession session(loop, resolver, state, boxes, &reporter, options);
    boxes.session = &session;
    const FailureBounds bounds = LookupSession::BoundsOf(options);

    int status = 0;
    bool first = true;
    for (const std::string& query : line.queries) {
        boxes.query = query;
        reporter.outcome.reset();
        session.RunQuery();
        loop.RunUntil([&] { return reporter.outcome.has_value(); }, kLookupBound);
        if (&query == &line.queries.back()) {
            // No name is needed any more: the workers end while the answer is written out,
            // rather than be stopped as the command exits.
            resolver.DismissIdleWorkers();
        }
        if (!reporter.outcome) {
            err << "whois-lookup: no answer for \"" << Shown(query) << "\"\n";
            status = 1;
            err.Flush();
            continue;
        }
        const LookupOutcome& outcome = *reporter.outcome;
        const auto print = [&](const std::string& text) {
            if (!first) {
                out << "\n";
            }
            first = false;
            PrintWithEnd(out, text);
            out.Flush();
        };
        switch (outcome.ending) {
        case LookupEnding::Answered:
        case LookupEnding::NoMatch:
            print(line.json && outcome.protocol == Protocol::Rdap ? outcome.json : outcome.answer);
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
            err << "whois-lookup: limited: no record for \"" << Shown(query) << "\"\n";
            SayLines(err, FailureLines(outcome.failures, Language::English, bounds));
            status = 1;
            break;
        case LookupEnding::NoService:
            print(outcome.text);
            status = 1;
            break;
        case LookupEnding::Failed:
            err << "whois-lookup: no answer for \"" << Shown(query) << "\"\n";
            SayLines(err, FailureLines(outcome.failures, Language::English, bounds));
            status = 1;
            break;
        }
        err.Flush();
        if (out.Error() != 0) {
            // Nothing more can be shown: no server is asked for it.
            return 1;
        }
    }
    return status;
}

} // namespace whois::cli
