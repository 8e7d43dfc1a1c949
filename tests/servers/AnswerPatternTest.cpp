// The texts of the answers table: how one matches a line of an answer and what wait it reads,
// and which texts are refused.
#include "servers/AnswerPattern.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

using std::chrono::seconds;

// Checks AnswerPattern::Parse and MatchAt through table-driven cases, each naming a pattern text,
// an answer, whether the pattern should match from offset 0, and the wait it should read. Parse
// returns a PatternParse holding either a pattern or an error text, and every test goes through it
// before MatchAt is called. The cases expect ASCII letters to match in any case, a space to match
// any run of blanks including a line break, {text} to stay within one line, and {seconds} or
// {duration} to be read as a wait. WrongPatternTest lists texts that Parse must refuse, each with
// a non-empty reason.
struct MatchCase : test::NamedCase {
    std::string_view pattern;
    std::string_view answer;
    bool matches;
    // Expected wait, nullopt both when the pattern has no wait placeholder and when the number
    // read is too large to count, as in TooLongAWaitIsNone.
    std::optional<seconds> wait;
};

class AnswerPatternTest : public testing::TestWithParam<MatchCase> {};

TEST_P(AnswerPatternTest, MatchesFromTheStartToALineEnd)
{
    const MatchCase& c = GetParam();
    const PatternParse parsed = AnswerPattern::Parse(c.pattern);
    // Stops the case when Parse refused the pattern and prints its reason, so MatchAt is never
    // reached through an empty pattern.
    ASSERT_TRUE(parsed.pattern) << parsed.error;
    const auto match = parsed.pattern->MatchAt(c.answer, 0);
    ASSERT_EQ(match.has_value(), c.matches);
    if (match) {
        EXPECT_EQ(match->wait, c.wait);
        // A match must end at the end of the answer or just before a '\n'. So with "NOT FOUND
        // \t\r\n" the match takes in the trailing " \t\r", and "Status: free" fails against
        // "Status: freeze" because it would stop mid-line.
        EXPECT_TRUE(match->end == c.answer.size() || c.answer[match->end] == '\n');
    }
}

// Worked cases: in SpaceMatchesALineBreak the single space after "exceeded" spans "\r\n    " and
// {seconds} reads 50. 12345678901 still matches but gives no wait. 24h0m0s is 24 × 3600 = 86400
// seconds, 1h30m is 3600 + 1800 = 5400, and a bare 45 with no unit does not match.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerPatternTest,
    testing::Values(
        MatchCase{{"WholeLine"}, "NOT FOUND", "NOT FOUND\nnext", true, std::nullopt},
        MatchCase{{"LettersInAnyCase"}, "NOT FOUND", "not Found", true, std::nullopt},
        MatchCase{{"SpacesAndCrAfterTheText"}, "NOT FOUND", "NOT FOUND \t\r\n", true, std::nullopt},
        MatchCase{{"LongerLine"}, "Status: free", "Status: freeze\n", false, std::nullopt},
        MatchCase{{"NotFromTheStart"}, "NOT FOUND", "domain NOT FOUND\n", false, std::nullopt},
        MatchCase{{"SpaceMatchesTabs"},
                  "Status: AVAILABLE",
                  "Status:\tAVAILABLE\r\n",
                  true,
                  std::nullopt},
        MatchCase{
            {"SpaceMatchesALineBreak"},
            "quota for {text} has been exceeded and will be replenished in {seconds} seconds.",
            "quota for 127.0.0.1 has been exceeded\r\n    and will be replenished in 50 "
            "seconds.\r\n",
            true,
            seconds(50)},
        MatchCase{{"TextStaysInItsLine"},
                  "for {text} exceeded",
                  "for x y\nz exceeded",
                  false,
                  std::nullopt},
        MatchCase{{"TextToTheLineEnd"},
                  "No match for {text}",
                  "No match for \"X.COM\".\r\n>>>",
                  true,
                  std::nullopt},
        MatchCase{
            {"TextMayBeEmpty"}, "No entries found{text}", "No entries found", true, std::nullopt},
        MatchCase{
            {"Seconds"}, "wait {seconds} seconds", "wait 7777777 seconds", true, seconds(7777777)},
        MatchCase{{"SecondsNeedADigit"},
                  "wait {seconds} seconds",
                  "wait a few seconds",
                  false,
                  std::nullopt},
        MatchCase{{"TooLongAWaitIsNone"},
                  "wait {seconds} seconds",
                  "wait 12345678901 seconds",
                  true,
                  std::nullopt},
        MatchCase{{"DurationOfHoursMinutesSeconds"},
                  "Try again after: {duration}",
                  "Try again after: 24h0m0s",
                  true,
                  seconds(86400)},
        MatchCase{{"DurationWithoutSeconds"},
                  "Try again after: {duration}",
                  "Try again after: 1h30m\n",
                  true,
                  seconds(5400)},
        MatchCase{{"DurationOfSeconds"},
                  "Try again after: {duration}",
                  "Try again after: 45s",
                  true,
                  seconds(45)},
        MatchCase{{"DurationNeedsAUnit"},
                  "Try again after: {duration}",
                  "Try again after: 45",
                  false,
                  std::nullopt},
        MatchCase{{"LettersBeyondAsciiAsTheyAre"},
                  "Nincs találat / No match",
                  "Nincs találat / NO MATCH",
                  true,
                  std::nullopt}),
    test::CaseName());

// The start offset need not be a line start: the pattern matches where "Too" begins, after the "%%
// " of the second line, but not at 0.
TEST(AnswerPatternTest, MatchesAtTheGivenStart)
{
    const auto pattern = AnswerPattern::Parse("Too many requests...").pattern;
    ASSERT_TRUE(pattern);
    const std::string_view answer = "%% RL Net [##########]\n%% Too many requests...\n";
    const std::size_t line = answer.find("Too");
    EXPECT_TRUE(pattern->MatchAt(answer, line));
    EXPECT_FALSE(pattern->MatchAt(answer, 0));
    // An offset one past the end of the answer gives no match.
    EXPECT_FALSE(pattern->MatchAt(answer, answer.size() + 1));
}

struct WrongPatternCase : test::NamedCase {
    std::string_view text;
};

class WrongPatternTest : public testing::TestWithParam<WrongPatternCase> {};

// Each text must yield no pattern and a non-empty reason.
TEST_P(WrongPatternTest, IsRefusedWithAReason)
{
    const PatternParse parsed = AnswerPattern::Parse(GetParam().text);
    EXPECT_FALSE(parsed.pattern);
    EXPECT_FALSE(parsed.error.empty());
}

// The refused texts are an empty one, a leading or trailing space, a leading '%', a leading
// {text}, two {text}, two waits, an unknown placeholder name, and an unclosed brace.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongPatternTest,
    testing::Values(WrongPatternCase{{"Empty"}, ""},
                    WrongPatternCase{{"LeadingSpace"}, " NOT FOUND"},
                    WrongPatternCase{{"TrailingSpace"}, "NOT FOUND "},
                    WrongPatternCase{{"CommentMark"}, "% No entries found"},
                    WrongPatternCase{{"StartsWithAnyText"}, "{text} exceeded"},
                    WrongPatternCase{{"TwoAnyTexts"}, "for {text} from {text}"},
                    WrongPatternCase{{"TwoWaits"}, "wait {seconds} or {duration}"},
                    WrongPatternCase{{"UnknownPlaceholder"}, "for {address}"},
                    WrongPatternCase{{"UnclosedPlaceholder"}, "wait {seconds"}),
    test::CaseName());

} // namespace
} // namespace whois
