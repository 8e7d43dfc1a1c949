#include "lookup/FindReferralServer.h"

#include "encoding/RegexSearch.h"
#include "text/TextOperations.h"

#include <algorithm>

namespace whois {

namespace {

constexpr std::string_view kReferralPattern = "Whois Server:(.+?)\\s";

// What every match holds as the pattern has it, but for the case of its letters: the answers
// are code page 936 text, which has no letter outside ASCII that the engine takes for one of
// these, letter case ignored.
constexpr std::string_view kFixedTail = "whois server:";

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool HasFixedTailBefore(std::string_view answer, std::size_t colon)
{
    if (colon + 1 < kFixedTail.size()) {
        return false;
    }
    const std::string_view tail = answer.substr(colon + 1 - kFixedTail.size(), kFixedTail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (LowerAscii(tail[i]) != kFixedTail[i]) {
            return false;
        }
    }
    return true;
}

// The lines from the first to the last that may hold a match, line ends included: a match
// never spans a line feed but for the one that may end it. A line feed or a colon is never
// the second byte of a two-byte character, so the lines begin and end on characters.
std::string_view LinesThatMayMatch(std::string_view answer)
{
    std::size_t first = std::string_view::npos;
    std::size_t last = 0;
    for (std::size_t colon = answer.find(':'); colon != std::string_view::npos;
         colon = answer.find(':', colon + 1)) {
        if (HasFixedTailBefore(answer, colon)) {
            first = std::min(first, colon);
            last = colon;
        }
    }
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t lineStart = answer.rfind('\n', first);
    const std::size_t begin = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    const std::size_t lineEnd = answer.find('\n', last);
    const std::size_t end = lineEnd == std::string_view::npos ? answer.size() : lineEnd + 1;
    return answer.substr(begin, end - begin);
}

} // namespace

Text FindReferralServer(std::string_view answer)
{
    // The search reads the answer up to its first zero byte; most of it names no server and
    // is not searched at all.
    const std::string_view lines = LinesThatMayMatch(answer.substr(0, answer.find('\0')));
    if (lines.empty()) {
        return Text();
    }
    RegexSearch search;
    search.Search(kReferralPattern, lines, false, false, true, true);
    // Each match replaces the name taken from the one before, so the last one decides.
    const std::int32_t count = search.MatchCount();
    return count > 0 ? TrimSpaces(search.SubMatchText(count, 1)) : Text();
}

void PrepareReferralSearch()
{
    // Searching nothing compiles the pattern; compiled patterns are kept for later searches.
    RegexSearch search;
    search.Search(kReferralPattern, "", false, false, true, true);
}

} // namespace whois
