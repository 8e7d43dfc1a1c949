/*
 * Checks ParseRetryAfter against a table of header values, each turned into a wait counted from
 * the fixed kNow or into no wait at all. Both the seconds form and the HTTP-date form appear.
 * Dates already past give zero, while negative or unparsable text gives nullopt. Every value from
 * 86400 up gives kLongestRetryAfter, including numbers no integer holds and dates no clock
 * reaches.
 */
#include "http/RetryAfter.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

using namespace std::chrono_literals;

// 2023-11-14 22:13:20 UTC.
const auto kNow = std::chrono::system_clock::from_time_t(1'700'000'000);

// One table row: the header text and the wait it must yield, with nullopt meaning the value is
// rejected. The leading braces give the name test::CaseName puts on the generated test.
struct RetryAfterCase : test::NamedCase {
    const char* value;
    std::optional<std::chrono::seconds> wait;
};

class RetryAfterTest : public testing::TestWithParam<RetryAfterCase> {};

TEST_P(RetryAfterTest, GivesTheWait)
{
    // Worked from kNow at 22:13:20: the date 22:14:50 lies 90 s ahead. The date 21:56:40 lies 1000
    // s behind, which comes out as 0s rather than as a negative wait.
    EXPECT_EQ(ParseRetryAfter(GetParam().value, kNow), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RetryAfterTest,
    testing::Values(
        RetryAfterCase{{"Seconds"}, "120", 120s}, RetryAfterCase{{"Zero"}, "0", 0s},
        RetryAfterCase{{"SecondsWithBlanks"}, " 7\t", 7s},
        RetryAfterCase{{"HttpDate"}, "Tue, 14 Nov 2023 22:14:50 GMT", 90s},
        RetryAfterCase{{"HttpDatePast"}, "Tue, 14 Nov 2023 21:56:40 GMT", 0s},
        RetryAfterCase{{"Negative"}, "-5", std::nullopt},
        RetryAfterCase{{"Words"}, "soon", std::nullopt},
        RetryAfterCase{{"Empty"}, "", std::nullopt},
        RetryAfterCase{{"TheLongest"}, "86400", kLongestRetryAfter},
        RetryAfterCase{{"JustOverTheLongest"}, "86401", kLongestRetryAfter},
        RetryAfterCase{{"LargestInteger"}, "9223372036854775807", kLongestRetryAfter},
        RetryAfterCase{{"MoreDigitsThanAnyInteger"}, "99999999999999999999999", kLongestRetryAfter},
        RetryAfterCase{
            {"HttpDateBeyondTheClock"}, "Mon, 01 Jan 2300 00:00:00 GMT", kLongestRetryAfter},
        RetryAfterCase{
            {"HttpDateInYear9999"}, "Fri, 31 Dec 9999 23:59:59 GMT", kLongestRetryAfter}),
    test::CaseName{});

} // namespace
} // namespace whois
