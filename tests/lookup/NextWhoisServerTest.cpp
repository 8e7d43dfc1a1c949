// Which server an answer sends the query on to, and which values are no host name and so
// are not followed: a referral comes from a server's answer and is checked before use.
#include "lookup/NextWhoisServer.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

// One answer and the referral expected from it; the leading braced name in each case fills the
// test::NamedCase base, and test::CaseName turns it into the case's name.
struct ReferralCase : test::NamedCase {
    std::string answer;
    // Passed as the second argument to both calls; the cases that set it use an IANA-style
    // "refer:" line rather than a registrar line.
    bool fromIana;
    std::string server;   // followed
    std::string rejected; // named, and not followed
};

class NextWhoisServerTest : public testing::TestWithParam<ReferralCase> {};

// Both lookups are checked for each case, so NextWhoisServer must agree with the server that
// NextWhoisReferral reports.
TEST_P(NextWhoisServerTest, FollowsHostNamesOnly)
{
    const ReferralCase& c = GetParam();
    const Referral referral = NextWhoisReferral(c.answer, c.fromIana);
    EXPECT_EQ(referral.server, c.server);
    EXPECT_EQ(referral.rejected, c.rejected);
    // NextWhoisServer returns only the followed name, so any rejected value shows up here as an
    // empty string.
    EXPECT_EQ(NextWhoisServer(c.answer, c.fromIana), c.server);
}

// A name of `length` bytes in labels of at most 63.
std::string NameOf(std::size_t length)
{
    // Each pass adds up to 63 letters and then turns the last one into a dot if more is needed; a
    // length of 0 leaves the loop unentered and returns an empty string.
    std::string name;
    while (name.size() < length) {
        name += std::string(std::min<std::size_t>(63, length - name.size()), 'a');
        if (name.size() < length) {
            // The dot replaces a letter, so every label but the last has 62 letters and the name
            // never ends in a dot; for 253 the labels are 62, 62, 62, 62 and 1, and for 254 the
            // last is 2.
            name.back() = '.';
        }
    }
    return name;
}

std::string Line(const std::string& value)
{
    // Wraps a value the way a registrar line appears in an answer, ending in CR LF, so each case
    // tests only the value.
    return "Registrar WHOIS Server: " + value + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Followed, NextWhoisServerTest,
    testing::Values(
        ReferralCase{
            {"RegistrarLine"}, Line("whois.registrar.test"), false, "whois.registrar.test", ""},
        ReferralCase{{"Address"}, Line("192.0.2.1"), false, "192.0.2.1", ""},
        ReferralCase{
            {"TrailingDot"}, Line("whois.registrar.test."), false, "whois.registrar.test.", ""},
        ReferralCase{
            {"TabBeforeName"}, "Whois Server:\twhois.tab.test\r\n", false, "whois.tab.test", ""},
        // 中文.test in code page 936: its IDNA form is a host name.
        ReferralCase{
            {"ChineseName"}, Line("\xD6\xD0\xCE\xC4.test"), false, "\xD6\xD0\xCE\xC4.test", ""},
        ReferralCase{{"LongestLabel"},
                     Line(std::string(63, 'a') + ".test"),
                     false,
                     std::string(63, 'a') + ".test",
                     ""},
        ReferralCase{{"LongestName"}, Line(NameOf(253)), false, NameOf(253), ""},
        ReferralCase{{"IanaRefer"}, "refer:        whois.nic.test\n", true, "whois.nic.test", ""},
        ReferralCase{{"ArinReferral"},
                     "ReferralServer:  whois://whois.lacnic.net\n",
                     false,
                     "whois.lacnic.net",
                     ""},
        ReferralCase{{"ArinReferralPort43"},
                     "ReferralServer: whois://whois.lacnic.net:43/\n",
                     false,
                     "whois.lacnic.net",
                     ""},
        ReferralCase{{"RwhoisIsNoWhoisReferral"},
                     "ReferralServer: rwhois://rwhois.example.net:4321\n",
                     false,
                     "",
                     ""}),
    test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    NotFollowed, NextWhoisServerTest,
    testing::Values(
        ReferralCase{
            {"Path"}, Line("whois.registrar.test/evil"), false, "", "whois.registrar.test/evil"},
        ReferralCase{
            {"Port"}, Line("whois.registrar.test:4343"), false, "", "whois.registrar.test:4343"},
        ReferralCase{{"Scheme"},
                     Line("whois://whois.registrar.test"),
                     false,
                     "",
                     "whois://whois.registrar.test"},
        ReferralCase{
            {"User"}, Line("evil@whois.registrar.test"), false, "", "evil@whois.registrar.test"},
        ReferralCase{
            {"Quoted"}, Line("\"whois.registrar.test\""), false, "", "\"whois.registrar.test\""},
        ReferralCase{
            {"Underscore"}, Line("who_is.registrar.test"), false, "", "who_is.registrar.test"},
        ReferralCase{{"HyphenAtLabelStart"},
                     Line("-whois.registrar.test"),
                     false,
                     "",
                     "-whois.registrar.test"},
        ReferralCase{{"HyphenAtLabelEnd"},
                     Line("whois-.registrar.test"),
                     false,
                     "",
                     "whois-.registrar.test"},
        ReferralCase{
            {"EmptyLabel"}, Line("whois..registrar.test"), false, "", "whois..registrar.test"},
        ReferralCase{{"LabelOver63"},
                     Line(std::string(64, 'a') + ".test"),
                     false,
                     "",
                     std::string(64, 'a') + ".test"},
        ReferralCase{{"NameOver253"}, Line(NameOf(254)), false, "", NameOf(254)},
        ReferralCase{{"ControlCharacter"},
                     Line("whois\x1b.registrar.test"),
                     false,
                     "",
                     "whois\x1b.registrar.test"},
        ReferralCase{{"ColonAlone"}, "Registry WHOIS Server:: whois.double.test\n", false, "", ":"},
        // A value that is no host name is as good as none: the next rule may still name one.
        ReferralCase{{"NextRuleStillFollowed"},
                     Line("bad/name") + "ReferralServer: whois://whois.lacnic.net\n",
                     false,
                     "whois.lacnic.net",
                     "bad/name"},
        ReferralCase{{"IanaReferWithPath"},
                     "refer:        whois.nic.test/x\n",
                     true,
                     "",
                     "whois.nic.test/x"},
        ReferralCase{{"ArinReferralWithUser"},
                     "ReferralServer: whois://evil@whois.lacnic.net\n",
                     false,
                     "",
                     "evil@whois.lacnic.net"},
        ReferralCase{{"ArinReferralWithSpace"},
                     "ReferralServer: whois://whois lacnic.net\n",
                     false,
                     "",
                     "whois lacnic.net"}),
    test::CaseName());

TEST(IanaWhoisReferralTest, SaysWhatItDidNotFollow)
{
    EXPECT_EQ(IanaWhoisReferral("refer: whois.nic.test\n").server, "whois.nic.test");
    // A rejected refer: value is not replaced by the whois: line that follows it, so server stays
    // empty.
    const Referral rejected = IanaWhoisReferral("refer: 127.0.0.1:43\nwhois: whois.nic.test\n");
    EXPECT_EQ(rejected.server, "");
    EXPECT_EQ(rejected.rejected, "127.0.0.1:43");
    // IanaReferral yields only a followed server, so the rejected address comes back as an empty
    // string.
    EXPECT_EQ(IanaReferral("refer: 127.0.0.1:43\n"), "");
}

} // namespace
} // namespace whois
