/*
 * Turns a pattern text from the servers table into pieces (lowered literal runs, blank runs, and
 * the {text}, {seconds} and {duration} placeholders) and matches them against an answer. Parse
 * builds the pieces once. MatchAt starts MatchFrom at piece zero; each call consumes bytes for one
 * piece and recurses on the next, carrying any wait read so far. Only {text} tries several
 * lengths, and only within one line. A match must end where only spaces, tabs and CRs remain
 * before a newline or the answer's end.
 */
#include "servers/AnswerPattern.h"

#include <algorithm>
#include <cstdint>

namespace whois {
namespace {

// Longer numbers, and longer waits, are no wait a server means.
constexpr std::size_t kMostWaitDigits = 10;
// The largest wait, in seconds, that a {duration} may sum to. A {seconds} number of at most ten
// digits can hold no more.
constexpr std::int64_t kLongestWait = 9'999'999'999;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `digits` as a number; nothing when there are too many to count.
std::optional<std::int64_t> Number(std::string_view digits)
{
    // Ten digits keep the value below 10^10, well within std::int64_t. Longer runs give nothing,
    // and the caller then treats the wait as unstated.
    if (digits.size() > kMostWaitDigits) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
    }
    return value;
}

std::size_t DigitsEnd(std::string_view answer, std::size_t at)
{
    while (at < answer.size() && IsDigit(answer[at])) {
        ++at;
    }
    return at;
}

} // namespace

PatternParse AnswerPattern::Parse(std::string_view text)
{
    const auto fail = [text](std::string_view why) {
        std::string error(1, '"');
        error.append(text).append("\": ").append(why);
        return PatternParse{std::nullopt, std::move(error)};
    };
    if (text.empty()) {
        return fail("empty");
    }
    // Matching starts at a line's words, after its spaces and comment marks, so such a pattern
    // could never match there.
    if (IsBlank(text.front()) || text.front() == '%' || text.front() == '#') {
        return fail("a text starts after a line's spaces and comment marks");
    }
    // With blanks at neither end, the pieces never start or end with a Space piece. The first
    // character always pushes a piece, which keeps the back() calls below valid.
    if (IsBlank(text.back())) {
        return fail("a text cannot end with a space");
    }

    AnswerPattern pattern;
    pattern.text_ = std::string(text);
    int anyTexts = 0;
    int waits = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '{') {
            const std::size_t close = text.find('}', i);
            if (close == std::string_view::npos) {
                return fail("unclosed placeholder");
            }
            const std::string_view name = text.substr(i + 1, close - i - 1);
            PieceKind kind;
            if (name == "text") {
                kind = PieceKind::AnyText;
                ++anyTexts;
            } else if (name == "seconds") {
                kind = PieceKind::Seconds;
                ++waits;
            } else if (name == "duration") {
                kind = PieceKind::Duration;
                ++waits;
            } else {
                return fail(std::string("unknown placeholder {").append(name).append("}"));
            }
            // One {text} keeps a match to a walk along one line; one wait is what a verdict holds.
            if (anyTexts > 1) {
                return fail("more than one {text}");
            }
            if (waits > 1) {
                return fail("more than one wait");
            }
            pattern.pieces_.push_back({kind, {}});
            i = close + 1;
        } else if (IsBlank(c)) {
            // Blank runs of any mix collapse into one Space piece. At match time that piece needs
            // at least one blank, and newlines count as blanks.
            if (pattern.pieces_.back().kind != PieceKind::Space) {
                pattern.pieces_.push_back({PieceKind::Space, {}});
            }
            ++i;
        } else {
            if (pattern.pieces_.empty() || pattern.pieces_.back().kind != PieceKind::Literal) {
                pattern.pieces_.push_back({PieceKind::Literal, {}});
            }
            // Literals are stored lowered, and the answer is lowered while matching, so ASCII
            // letters match in either case while other bytes must be equal.
            pattern.pieces_.back().literal += ToLower(c);
            ++i;
        }
    }
    if (pattern.pieces_.front().kind == PieceKind::AnyText) {
        return fail("a text cannot start with {text}");
    }
    return PatternParse{std::move(pattern), {}};
}

std::optional<PatternMatch> AnswerPattern::MatchAt(std::string_view answer, std::size_t at) const
{
    // Every later step keeps `at` within the answer, which the unsigned subtraction in the Literal
    // case relies on.
    if (at > answer.size()) {
        return std::nullopt;
    }
    return MatchFrom(0, answer, at, std::nullopt);
}

std::optional<PatternMatch> AnswerPattern::MatchFrom(std::size_t piece, std::string_view answer,
                                                     std::size_t at,
                                                     std::optional<std::chrono::seconds> wait) const
{
    if (piece == pieces_.size()) {
        while (at < answer.size() &&
               (answer[at] == ' ' || answer[at] == '\t' || answer[at] == '\r')) {
            ++at;
        }
        if (at == answer.size() || answer[at] == '\n') {
            return PatternMatch{at, wait};
        }
        return std::nullopt;
    }

    const Piece& current = pieces_[piece];
    switch (current.kind) {
    case PieceKind::Literal: {
        const std::string& literal = current.literal;
        if (answer.size() - at < literal.size() ||
            !std::equal(literal.begin(), literal.end(),
                        answer.begin() + static_cast<std::ptrdiff_t>(at),
                        [](char expected, char got) { return expected == ToLower(got); })) {
            return std::nullopt;
        }
        return MatchFrom(piece + 1, answer, at + literal.size(), wait);
    }
    case PieceKind::Space: {
        std::size_t end = at;
        while (end < answer.size() && IsBlank(answer[end])) {
            ++end;
        }
        if (end == at) {
            return std::nullopt;
        }
        return MatchFrom(piece + 1, answer, end, wait);
    }
    case PieceKind::AnyText: {
        const std::size_t lineEnd = std::min(answer.find('\n', at), answer.size());
        if (piece + 1 == pieces_.size()) {
            return MatchFrom(piece + 1, answer, lineEnd, wait);
        }
        // Lengths are tried shortest first, and each try must pass the end-of-line check. For
        // "wait {text} min" and the line "wait 5 min min", the split "5" fails that check, so
        // {text} takes "5 min".
        for (std::size_t end = at; end <= lineEnd; ++end) {
            if (auto match = MatchFrom(piece + 1, answer, end, wait)) {
                return match;
            }
        }
        return std::nullopt;
    }
    case PieceKind::Seconds: {
        // A run longer than ten digits still matches, but it leaves the wait unstated.
        const std::size_t end = DigitsEnd(answer, at);
        if (end == at) {
            return std::nullopt;
        }
        const auto seconds = Number(answer.substr(at, end - at));
        return MatchFrom(piece + 1, answer, end,
                         seconds ? std::optional(std::chrono::seconds(*seconds)) : std::nullopt);
    }
    case PieceKind::Duration: {
        // Go's form: "24h0m0s", "1h30m", "45s".
        std::size_t end = at;
        // total becomes nothing for good once a count has more than ten digits or the sum passes
        // kLongestWait. The pattern still matches, only without a wait.
        std::optional<std::int64_t> total = 0;
        for (;;) {
            const std::size_t digitsEnd = DigitsEnd(answer, end);
            // The loop stops at a run without digits, at digits that end the answer, or at a
            // letter other than h, m or s; those bytes are left to the next piece. "24h0m0s" gives
            // 86,400 seconds, and "1h30m" gives 5,400.
            if (digitsEnd == end || digitsEnd == answer.size()) {
                break;
            }
            const char unit = ToLower(answer[digitsEnd]);
            const std::int64_t scale = unit == 'h' ? 3600 : unit == 'm' ? 60 : unit == 's' ? 1 : 0;
            if (scale == 0) {
                break;
            }
            const auto count = Number(answer.substr(end, digitsEnd - end));
            total = total && count && *total + *count * scale <= kLongestWait
                        ? std::optional(*total + *count * scale)
                        : std::nullopt;
            end = digitsEnd + 1;
        }
        if (end == at) {
            return std::nullopt;
        }
        return MatchFrom(piece + 1, answer, end,
                         total ? std::optional(std::chrono::seconds(*total)) : std::nullopt);
    }
    }
    return std::nullopt;
}

} // namespace whois
