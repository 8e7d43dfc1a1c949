/*
 * Checks ReadDateValue, which turns a registry's date text into a UTC timestamp string, across the
 * forms registries write: ISO with and without offsets, named zones, month names, dotted and
 * compact dates, and day-first forms that only some servers get. Each row gives the text, the
 * server it came from, an optional fallback offset and the expected UTC text, or no UTC text when
 * the value must be rejected. Rows with a zone name also give the offset that name stood for.
 */
#include "records/RecordDate.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

// Date values as registries write them and the UTC time they state.
struct DateCase : test::NamedCase {
    // The date text as it appears in an answer, including any noise after the date.
    std::string_view value;
    // Host the answer came from; empty where the form alone decides, and only the rows' named
    // hosts get slash or dash day-first dates read.
    std::string_view server;
    // Offset in minutes east of UTC, used only when the text states no zone: 540 turns
    // "2005/05/30" into 15:00 of the day before, while a stated "Z" keeps its own time.
    std::optional<int> defaultOffset;
    // Expected UTC text as YYYY-MM-DDThh:mm:ssZ; nullopt means ReadDateValue must give no date.
    std::optional<std::string> utc;
    // Offset in minutes that a zone name in the text stood for, e.g. 180 for "EAT" moves 00:00
    // back to 21:00 of the day before; left at nullopt, it also checks that numeric offsets, "Z"
    // and GMT set none.
    std::optional<int> namedZone = std::nullopt;
};

class RecordDateTest : public testing::TestWithParam<DateCase> {};

TEST_P(RecordDateTest, ReadsTheDateInUtc)
{
    const DateCase& row = GetParam();
    const auto date = ReadDateValue(row.value, DateContext{row.server, row.defaultOffset});
    // Presence is checked first and fatally, so the dereference of row.utc below only runs when
    // both sides hold a value; the row's text is printed on failure.
    ASSERT_EQ(date.has_value(), row.utc.has_value()) << row.value;
    if (date) {
        EXPECT_EQ(date->utc, *row.utc);
        EXPECT_EQ(date->namedZoneOffset, row.namedZone);
    }
}

// Traced cases: "+01:00" subtracts an hour (21:44 to 20:44), and "+02:00" at 01:00 on 1 January
// crosses back into 1999. A date without a time reads as midnight. "04/06/2003" is 4 June only for
// the one server given day-first slashes and is unread for another. Two-digit years, unknown zone
// names, trailing words, 29 February outside a leap year and hour 24 are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Forms, RecordDateTest,
    testing::Values(
        DateCase{{"IsoUtc"}, "2019-09-09T15:39:04Z", "", {}, "2019-09-09T15:39:04Z"},
        DateCase{
            {"IsoOffsetWithColon"}, "2018-03-12T21:44:25+01:00", "", {}, "2018-03-12T20:44:25Z"},
        DateCase{
            {"IsoOffsetWithoutColon"}, "2015-06-12T10:38:52-0700", "", {}, "2015-06-12T17:38:52Z"},
        DateCase{{"IsoFractionAndOffset"},
                 "2028-09-13T07:00:00.000+0000",
                 "",
                 {},
                 "2028-09-13T07:00:00Z"},
        DateCase{
            {"OffsetAfterABlank"}, "2010-08-10 16:43:38 +03:00", "", {}, "2010-08-10T13:43:38Z"},
        DateCase{
            {"OffsetCrossesTheYear"}, "2000-01-01T01:00:00+02:00", "", {}, "1999-12-31T23:00:00Z"},
        DateCase{{"NoZoneIsUtc"}, "2013-08-07 23:52:35", "", {}, "2013-08-07T23:52:35Z"},
        DateCase{{"NoZoneTakesTheServersOffset"},
                 "2005/05/30",
                 "whois.jprs.jp",
                 540,
                 "2005-05-29T15:00:00Z"},
        DateCase{{"StatedZoneBeatsTheServersOffset"},
                 "2019-01-01T00:00:00Z",
                 "",
                 540,
                 "2019-01-01T00:00:00Z"},
        DateCase{{"NamedZoneInBrackets"},
                 "2018/04/01 01:06:23 (JST)",
                 "",
                 {},
                 "2018-03-31T16:06:23Z",
                 540},
        DateCase{{"NamedZoneAfterMinutes"},
                 "18 Apr 2003 00:00 EAT",
                 "",
                 {},
                 "2003-04-17T21:00:00Z",
                 180},
        DateCase{
            {"GmtWithOffset"}, "1999-06-07 13:01:43 (GMT+0:00)", "", {}, "1999-06-07T13:01:43Z"},
        DateCase{{"Ctime"}, "Mon Apr 26 07:50:40 GMT 2010", "", {}, "2010-04-26T07:50:40Z"},
        DateCase{{"DayMonthNameYear"}, "14-Feb-1999", "", {}, "1999-02-14T00:00:00Z"},
        DateCase{{"LowerCaseMonth"}, "08-dec-2008", "", {}, "2008-12-08T00:00:00Z"},
        DateCase{{"FullMonthName"}, "21-March-2002", "", {}, "2002-03-21T00:00:00Z"},
        DateCase{{"MonthFirstWithPadding"}, "September  5 2000", "", {}, "2000-09-05T00:00:00Z"},
        DateCase{{"YearMonthNameDay"}, "2001-Aug-23.", "", {}, "2001-08-23T00:00:00Z"},
        DateCase{{"KoreanDots"}, "2007. 03. 02.", "", {}, "2007-03-02T00:00:00Z"},
        DateCase{{"RussianDots"}, "2000.03.25 23:20:39", "", {}, "2000-03-25T23:20:39Z"},
        DateCase{{"CompactWithComment"}, "19970711 #46903", "", {}, "1997-07-11T00:00:00Z"},
        DateCase{{"CompactWithTime"}, "20110426 17:57:27", "", {}, "2011-04-26T17:57:27Z"},
        DateCase{{"DotsDayFirst"}, "30.6.2006", "", {}, "2006-06-30T00:00:00Z"},
        DateCase{{"FormatNoteAfter"}, "2011-11-09 (YYYY-MM-DD)", "", {}, "2011-11-09T00:00:00Z"},
        DateCase{
            {"SlashesDayFirstForAfnic"}, "04/06/2003", "whois.nic.fr", {}, "2003-06-04T00:00:00Z"},
        DateCase{{"SlashesUnreadElsewhere"}, "04/06/2003", "whois.dns.lu", {}, std::nullopt},
        DateCase{
            {"DashesDayFirstForHkirc"}, "06-04-2004", "whois.hkirc.hk", {}, "2004-04-06T00:00:00Z"},
        DateCase{{"DashesUnreadElsewhere"}, "06-04-2004", "whois.example", {}, std::nullopt},
        DateCase{{"TwoDigitYearUnread"}, "16/09/03", "whois.nic.es", {}, std::nullopt},
        DateCase{{"UnknownZoneUnread"}, "2014.02.19 00:41:43 MSK", "", {}, std::nullopt},
        DateCase{
            {"TrailingWordsUnread"}, "15/02/2011 nic@nic.fr", "whois.nic.fr", {}, std::nullopt},
        DateCase{{"StatusWithADate"}, "Connected (2019/03/31)", "", {}, std::nullopt},
        DateCase{{"NoSuchDay"}, "2019-02-29", "", {}, std::nullopt},
        DateCase{{"LeapDay"}, "2020-02-29", "", {}, "2020-02-29T00:00:00Z"},
        DateCase{{"NoSuchHour"}, "2019-01-01T24:00:00Z", "", {}, std::nullopt},
        DateCase{{"Empty"}, "", "", {}, std::nullopt}),
    test::CaseName());

} // namespace
} // namespace whois
