/*
 * Pins down FindReferralServer's reading of a whois answer, one example per row. The referral
 * comes from the last line with a whois-server label whose value is closed by a line end, matched
 * in any letter case and anywhere in a line. An answer with no such line gives an empty string,
 * and nothing after a zero byte is read. The rows also fix byte-exact results at the edges of a
 * value, so any change to the matching shows up case by case.
 */
#include "lookup/FindReferralServer.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

using namespace std::string_view_literals;

struct ReferralCase : test::NamedCase {
    // A string_view, so the rows built with the sv suffix keep the bytes after their zero byte. A
    // plain literal would end the view at the zero, and those rows would test nothing.
    std::string_view answer;
    std::string_view expected;
};

class FindReferralServerTest : public testing::TestWithParam<ReferralCase> {};

TEST_P(FindReferralServerTest, TakesTheLastMatch)
{
    const ReferralCase& c = GetParam();
    EXPECT_EQ(FindReferralServer(c.answer), c.expected);
}

// Bytes above 0x7F, before the label or in the name, pass into the result unchanged. The exception
// is the trailing pair the FullWidthSpaceTrimmed row drops. A label whose value runs to the end of
// the answer without a line end is ignored, so an earlier complete line wins. A line feed straight
// after the colon does not count as a value at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindReferralServerTest,
    testing::Values(
        ReferralCase{
            "RegistrarLine",
            "Domain Name: A.TEST\r\nRegistrar WHOIS Server: whois.example-registrar.test\r\n"
            "Updated Date: 2020\r\n",
            "whois.example-registrar.test"},
        ReferralCase{"NoReferral", "Domain Name: A.TEST\r\nStatus: ok\r\n", ""},
        ReferralCase{"Empty", "", ""},
        ReferralCase{"LastLineDecides",
                     "Whois Server: whois.first.test\r\nRegistrar WHOIS Server: "
                     "whois.second.test\r\n",
                     "whois.second.test"},
        ReferralCase{"LastLineWithSingleSpaceEmpties",
                     "Whois Server: whois.first.test\r\nWhois Server: \r\n", ""},
        ReferralCase{"TwoSpacesBeforeNameEmpty",
                     "Whois Server: whois.first.test\r\nWhois Server:  whois.padded.test\r\n", ""},
        ReferralCase{"ColonThenCarriageReturn",
                     "Whois Server: whois.first.test\r\nWhois Server:\r\n", "\r"},
        ReferralCase{"ColonThenLineFeedDoesNotMatch",
                     "Whois Server: whois.first.test\r\nWhois Server:\nmore\n", "whois.first.test"},
        ReferralCase{"ColonThenLineFeedAlone", "Whois Server:\nmore\n", ""},
        ReferralCase{"LowerCaseLineFeedEnded", "whois server: whois.lower.test\n",
                     "whois.lower.test"},
        ReferralCase{"TabStays", "Whois Server:\twhois.tab.test\r\n", "\twhois.tab.test"},
        ReferralCase{"NoWhitespaceAtEnd", "Whois Server: whois.end.test", ""},
        ReferralCase{"NoWhitespaceAtEndAfterEarlierLine",
                     "Whois Server: whois.first.test\r\nWhois Server: whois.end.test",
                     "whois.first.test"},
        ReferralCase{"FullWidthSpaceTrimmed", "Whois Server: whois.wide.test\xA1\xA1\r\n",
                     "whois.wide.test"},
        ReferralCase{"ChineseName", "Whois Server: \xD6\xD0\xCE\xC4.test\r\n",
                     "\xD6\xD0\xCE\xC4.test"},
        ReferralCase{"DoubleColon", "Registry WHOIS Server:: whois.double.test\n", ":"},
        ReferralCase{"MidLine", "see Whois Server: whois.mid.test for more\n", "whois.mid.test"},
        ReferralCase{"QuotedName", "Whois Server: \"whois.quoted.test\"\n",
                     "\"whois.quoted.test\""},
        ReferralCase{"AnswerEndsAtZeroByte",
                     "Whois Server: whois.a.test\n\0Whois Server: whois.b.test\n"sv,
                     "whois.a.test"},
        ReferralCase{"OnlyReferralAfterZeroByte", "x\n\0Whois Server: whois.after.test\n"sv, ""},
        ReferralCase{"UpperCase", "REGISTRAR WHOIS SERVER: whois.upper.test\r\n",
                     "whois.upper.test"},
        ReferralCase{"ReferralLinesApart",
                     "Whois Server: whois.first.test\r\nDomain: A.TEST\r\n"
                     "Whois Server: whois.second.test\r\nUpdated Date: 2020\r\n",
                     "whois.second.test"},
        ReferralCase{"NameServerLinesAfter",
                     "Registrar WHOIS Server: whois.r.test\r\nName Server: ns1.a.test\r\n"
                     "Name Server: ns2.a.test\r\n",
                     "whois.r.test"},
        ReferralCase{"AfterChineseLines",
                     "\xD7\xA2\xB2\xE1: \xD6\xD0\xCE\xC4\r\nWhois Server: whois.cn.test\r\n"
                     "\xD6\xD0\xCE\xC4\r\n",
                     "whois.cn.test"}),
    test::CaseName());

} // namespace
} // namespace whois
