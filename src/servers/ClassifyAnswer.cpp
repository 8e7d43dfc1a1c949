/*
 * Gives an answer its verdict by walking its lines and trying each verdict pattern at the line's
 * first word, after its spaces and comment marks. A server's own texts are tried on every line.
 * The any-server texts are tried only until the first line that looks like a record field. The
 * first limited match ends the walk with its wait; a no-match is only remembered, so a later limit
 * still wins.
 */
#include "servers/ClassifyAnswer.h"

#include "servers/ServerTable.h"

namespace whois {
namespace {

constexpr std::size_t kLongestFieldName = 48;

bool IsSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where a line's words begin: after its spaces, then its comment marks and the spaces after
// them ("% ", "%% ", "# ").
std::size_t WordsStart(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && IsSpaceOrTab(line[at])) {
        ++at;
    }
    while (at < line.size() && (line[at] == '%' || line[at] == '#' || IsSpaceOrTab(line[at]))) {
        ++at;
    }
    return at;
}

// "Domain Name: EXAMPLE.COM", "Registrar:\tX": a short name that starts with a letter, a
// colon, a space or tab, and a value. Comment lines are none.
bool IsRecordField(std::string_view line)
{
    std::size_t at = 0;
    while (at < line.size() && IsSpaceOrTab(line[at])) {
        ++at;
    }
    // A name must start with a letter, so lines beginning with '%' or '#' are never fields.
    if (at == line.size() || !IsAsciiLetter(line[at])) {
        return false;
    }
    const std::size_t colon = line.find(':', at);
    if (colon == std::string_view::npos || colon - at > kLongestFieldName ||
        colon + 1 == line.size() || !IsSpaceOrTab(line[colon + 1])) {
        return false;
    }
    for (std::size_t i = colon + 1; i < line.size(); ++i) {
        if (!IsSpaceOrTab(line[i]) && line[i] != '\r') {
            return true;
        }
    }
    return false;
}

} // namespace

AnswerVerdict ClassifyAnswer(std::string_view utf8Answer, std::span<const AnswerText> serverTexts,
                             std::span<const AnswerText> anyServerTexts)
{
    std::optional<AnswerVerdict> noMatch;
    bool beforeFields = true;
    for (std::size_t start = 0; start < utf8Answer.size();) {
        const std::size_t newline = utf8Answer.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? utf8Answer.size() : newline;
        const std::string_view line = utf8Answer.substr(start, end - start);
        const std::size_t words = start + WordsStart(line);

        for (const auto texts :
             {serverTexts, beforeFields ? anyServerTexts : std::span<const AnswerText>()}) {
            for (const AnswerText& text : texts) {
                // The whole answer is passed, so a Space piece in a pattern can match across a
                // newline into the next line.
                const auto match = text.pattern.MatchAt(utf8Answer, words);
                if (!match) {
                    continue;
                }
                if (text.verdict == Verdict::Limited) {
                    return AnswerVerdict{Verdict::Limited, match->wait};
                }
                if (!noMatch && text.verdict == Verdict::NoMatch) {
                    noMatch = AnswerVerdict{Verdict::NoMatch, std::nullopt};
                }
            }
        }
        // This is updated after the line is tried, so the first field line itself is still checked
        // against the any-server texts.
        beforeFields = beforeFields && !IsRecordField(line);
        start = end + 1;
    }
    return noMatch.value_or(AnswerVerdict{});
}

AnswerVerdict ClassifyAnswer(std::string_view utf8Answer, const ServerFacts* server)
{
    // With no server, only the built-in table's any-server texts apply.
    return ClassifyAnswer(utf8Answer,
                          server != nullptr ? std::span<const AnswerText>(server->answers)
                                            : std::span<const AnswerText>(),
                          BuiltInServerTable().AnyServerTexts());
}

} // namespace whois
