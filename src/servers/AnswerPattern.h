#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace whois {

struct PatternParse;

struct PatternMatch {
    std::size_t end = 0;                      // just past the last byte matched
    std::optional<std::chrono::seconds> wait; // what {seconds} or {duration} matched
};

// A fixed text a server answers with, as the servers table writes it: ASCII letters match
// regardless of case, a space matches any run of spaces, tabs and line ends, "{text}" any run
// of characters within a line, "{seconds}" a number of seconds, "{duration}" a wait written
// "24h0m0s" (hours, minutes and seconds, each optional).
class AnswerPattern {
  public:
    // Nothing, with the reason, for an empty text, one that starts with a space, a comment
    // mark ('%', '#') or "{text}" or ends with a space, an unknown or unclosed placeholder,
    // or more than one "{text}" or more than one wait.
    static PatternParse Parse(std::string_view text);

    // The match of the pattern starting at `at` and ending where only spaces, tabs and CRs
    // are left before the end of a line or of `answer`; nothing when there is none. A wait too
    // long to count is taken as none stated.
    std::optional<PatternMatch> MatchAt(std::string_view answer, std::size_t at) const;

    // The text it was parsed from.
    const std::string& Text() const { return text_; }

  private:
    enum class PieceKind { Literal, Space, AnyText, Seconds, Duration };
    struct Piece {
        PieceKind kind;
        std::string literal;
    };

    std::optional<PatternMatch> MatchFrom(std::size_t piece, std::string_view answer,
                                          std::size_t at,
                                          std::optional<std::chrono::seconds> wait) const;

    std::string text_;
    std::vector<Piece> pieces_;
};

// A pattern, or why the text is none.
struct PatternParse {
    std::optional<AnswerPattern> pattern;
    std::string error;
};

} // namespace whois
