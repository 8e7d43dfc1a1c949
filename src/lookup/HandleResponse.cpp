#include "lookup/Lookup.h"

#include "encoding/DecodeResponse.h"
#include "lookup/LookupQuery.h"
#include "text/TextOperations.h"

namespace whois {
namespace {

constexpr Position kShortAnswerLimit = 100;
constexpr Position kSubstantialAnswerLimit = 100;

} // namespace

// Shows a port-43 answer, followed by `trailer` (lines of the lookup's own) when given.
// `followUp`, when not empty, is the referral the route made due: writing the result box runs
// StartFollowUp before the write returns, which sends it.
void Lookup::HandleResponse(const Answer& answer, const std::string& followUp,
                            const std::string& trailer)
{
    Query& query = *query_;
    const std::string note = DescribeCutShort(answer.end, limits_.language, limits_.bounds);
    std::string text = note.empty() ? answer.text : WithLine(answer.text, note);
    if (!trailer.empty()) {
        text = WithLine(std::move(text), {}) + trailer;
    }

    state_.currentServer = answer.server;
    state_.referralServer = followUp;
    state_.resultText = text == answer.text ? answer.decoded : DecodeResponse(text);
    state_.followUpPending = followUp.empty() ? 0 : 1;

    client_.Disconnect();
    query.Show(Protocol::Port43, answer.server, answer.text, {}, answer.end);
    query.shown.text = text;
    query.note.reset();
    // Writing the result runs StartFollowUp before it returns, which sends the follow-up when
    // one is due; the server box is written after it, so the follow-up does not wait for it.
    // Both boxes are written before control goes back to the event loop.
    boxes_.WriteResultBox(text);
    boxes_.WriteServerBox(answer.server);

    // An almost empty answer from a referred server gives way to the substantial answer
    // shown before the follow-up, as long as the query is still the same.
    if (TextLength(state_.resultText) < kShortAnswerLimit &&
        TextLength(state_.previousResultText) > kSubstantialAnswerLimit &&
        CompareTexts(boxes_.ReadQueryBox(), state_.savedQueryText) == 0) {
        query.shown = query.previous;
        boxes_.WriteResultBox(query.shown.text);
        boxes_.WriteServerBox(query.shown.server);
    }
}

// Shows a text of the lookup's own making, or an RDAP answer: no referral rules apply.
void Lookup::ShowText(const std::string& server, const std::string& text, Protocol protocol)
{
    Query& query = *query_;
    state_.currentServer = server;
    state_.referralServer.clear();
    state_.followUpPending = 0;
    state_.resultText = DecodeResponse(text);
    query.shown.protocol = protocol;
    query.shown.server = server;
    query.shown.text = text;
    boxes_.WriteResultBox(text);
    boxes_.WriteServerBox(server);
}

// No server gave a record: the result box says which servers were tried and why each
// failed, so the answer of an earlier query is never left on display under this one.
void Lookup::ShowFailures()
{
    Query& query = *query_;
    query.shown = Query::Shown{};
    const std::string server = query.lastTried;
    ShowText(server, FailureLines(query.failures, limits_.language, limits_.bounds),
             Protocol::Port43);
}

void Lookup::Finish(LookupEnding ending)
{
    Query& query = *query_;
    if (observer_ == nullptr) {
        return;
    }
    LookupOutcome outcome;
    outcome.ending = ending;
    outcome.protocol = query.shown.protocol;
    outcome.server = query.shown.server.empty() ? query.lastTried : query.shown.server;
    outcome.text = query.shown.text;
    outcome.answer = query.shown.answer;
    outcome.json = query.shown.json;
    outcome.end = query.shown.end;
    outcome.failures = query.failures;
    outcome.path = query.route.Path();
    outcome.note = query.note;
    if (query.shown.protocol == Protocol::Rdap && query.rdapAnswer &&
        !query.rdapAnswer->registryJson.empty()) {
        outcome.registryServer = query.rdapAnswer->registryHost;
        outcome.registryJson = query.rdapAnswer->registryJson;
    } else if (query.shown.protocol == Protocol::Port43 && !query.previous.answer.empty() &&
               query.previous.server != query.shown.server) {
        outcome.registryServer = query.previous.server;
        outcome.registryAnswer = query.previous.answer;
    }
    observer_->LookupFinished(outcome);
}

// `text` followed by `line` on a line of its own; `text` alone when `line` is empty.
std::string Lookup::WithLine(std::string text, const std::string& line) const
{
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    if (!line.empty()) {
        text += line + "\n";
    }
    return text;
}

// "server: reason", without a line end.
std::string Lookup::FailureLine(const ServerFailure& failure) const
{
    std::string line = FailureLines({failure}, limits_.language, limits_.bounds);
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

} // namespace whois
