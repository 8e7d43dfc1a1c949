/*
 * Answers the lookup's questions about a port-43 server from the server table. Each function looks
 * the server up with FactsForServer and falls back to a plain default when the server is not
 * listed. ReadServerAnswer turns the answer bytes into UTF-8 with the server's character set and
 * maps the classifier's verdict onto a reading kind. PacingKey and PublishedLimits give the pacer
 * its per-host name and limits, and IsIanaOwnRecord decides whether IANA's answer is the record
 * itself.
 */
#include "lookup/ServerKnowledge.h"

#include "encoding/AnswerToUtf8.h"
#include "servers/ClassifyAnswer.h"
#include "servers/DecorateRequest.h"
#include "servers/ServerTable.h"
#include "text/TextOperations.h"

namespace whois {
namespace {

// Both sides are folded to ASCII lower case first, so "WHOIS.IANA.ORG" matches "whois.iana.org".
bool SameName(std::string_view a, std::string_view b)
{
    return CompareTexts(ToLowerAscii(a), ToLowerAscii(b)) == 0;
}

} // namespace

ServerReading ReadServerAnswer(const std::string& server, std::string_view bytes)
{
    const ServerFacts* facts = FactsForServer(server);
    ServerReading reading;
    reading.text = AnswerToUtf8(bytes, facts != nullptr ? facts->charset : std::nullopt);
    const AnswerVerdict verdict = ClassifyAnswer(reading.text, facts);
    // Only a Limited verdict carries a wait; any other value leaves the default Record kind.
    switch (verdict.verdict) {
    case Verdict::Answered:
        reading.kind = Port43Reading::Kind::Record;
        break;
    case Verdict::NoMatch:
        reading.kind = Port43Reading::Kind::NoMatch;
        break;
    case Verdict::Limited:
        reading.kind = Port43Reading::Kind::Limited;
        reading.wait = verdict.wait;
        break;
    }
    return reading;
}

std::string DecorateRequestFor(const std::string& server, const std::string& request,
                               QueryKind kind, bool japaneseLocale)
{
    return DecorateRequest(request, kind, FactsForServer(server), japaneseLocale);
}

std::string PacingKey(const std::string& server)
{
    // Every alias listed under one table entry yields the entry's first host name, so the aliases
    // share one pacing queue.
    if (const ServerFacts* facts = FactsForServer(server); facts && !facts->hosts.empty()) {
        return facts->hosts.front();
    }
    std::string key = ToLowerAscii(server);
    // Only one trailing dot goes, so "Whois.Example." and "whois.example" pace as one host.
    if (!key.empty() && key.back() == '.') {
        key.pop_back();
    }
    return key;
}

std::vector<RateLimit> PublishedLimits(const std::string& server)
{
    std::vector<RateLimit> limits;
    if (const ServerFacts* facts = FactsForServer(server)) {
        for (const QueryLimit& limit : facts->publishedLimits) {
            limits.push_back(RateLimit{static_cast<int>(limit.queries), limit.period});
        }
    }
    return limits;
}

bool IsIanaOwnRecord(const Text& decoded, const std::string& named, const std::string& request,
                     const std::string& ianaServer)
{
    if (!named.empty() && (SameName(named, ianaServer) || SameName(named, "whois.iana.org"))) {
        return true;
    }
    // "domain:       WHO.INT" names the record; IANA's record for a top-level domain names
    // only the label.
    for (const Text& line : SplitText(decoded, "\n")) {
        const std::string_view view = line;
        // The first "domain:" line decides. For example, "domain:       WHO.INT" against the
        // request "who.int" gives true. A line of exactly "domain:" is too short to count.
        if (view.size() > 7 && SameName(view.substr(0, 7), "domain:")) {
            const Text value = TrimSpaces(ReplaceText(Text(view.substr(7)), "\r", ""));
            return SameName(value, request);
        }
    }
    return false;
}

} // namespace whois
