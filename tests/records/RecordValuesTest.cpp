/*
 * Tests the value readers applied to answer fields: CleanValue for UTF-8 and blanks, IsWithheld
 * for redaction notes, DomainNameFrom and NameServerFrom for host names, AsNumberFrom, DnssecFrom,
 * CountryFrom, the address range and block readers, and the two EPP status mappings. Each
 * parameterised suite pairs an input with the one result accepted. A nullopt expectation means the
 * value must be rejected, and an empty status code means none is stated.
 */
#include "records/RecordValues.h"
#include "records/EppStatus.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

// Values from answers: bytes that are not UTF-8, controls and blanks.
struct CleanCase : test::NamedCase {
    // Raw bytes as taken from an answer line.
    std::string_view text;
    // Expected single line of UTF-8.
    std::string_view clean;
};

class CleanValueTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanValueTest, GivesOneLineOfUtf8)
{
    EXPECT_EQ(CleanValue(GetParam().text), GetParam().clean);
}

// Tabs and runs of blanks collapse to one space, and the ends are trimmed. Controls count as
// blanks, so "\x01\x1B" becomes one space, "[2J" stays as text and a trailing 0x7F vanishes with
// the trim. Each byte that is not part of a valid sequence gets its own U+FFFD: a cut three-byte
// sequence gives two, an overlong two-byte form gives two and an encoded surrogate gives three.
// The C1 control U+0085 is a blank like the C0 ones.
INSTANTIATE_TEST_SUITE_P(
    Values, CleanValueTest,
    testing::Values(
        CleanCase{{"BlanksAroundAndTabsInside"}, " \tExample\t\tRegistrar \r", "Example Registrar"},
        CleanCase{{"ControlsAreBlanks"}, "a\x01\x1B[2Jb\x7F", "a [2Jb"},
        CleanCase{
            {"Utf8Kept"}, "Internet \xC3\xA1 \xC3\x8Dslandi", "Internet \xC3\xA1 \xC3\x8Dslandi"},
        CleanCase{{"Latin1ByteReplaced"},
                  "N\xFA"
                  "cleo",
                  "N\xEF\xBF\xBD"
                  "cleo"},
        CleanCase{{"CutSequenceReplaced"}, "ab\xE4\xB8", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        CleanCase{{"OverlongReplaced"}, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        CleanCase{{"SurrogateReplaced"}, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        CleanCase{{"C1ControlIsABlank"}, "a\xC2\x85z", "a z"}),
    test::CaseName());

// Values that stand for no value, and public ones that only look alike.
struct WithheldCase : test::NamedCase {
    // Value as written in a holder or contact field.
    std::string_view value;
    bool withheld;
};

class IsWithheldTest : public testing::TestWithParam<WithheldCase> {};

TEST_P(IsWithheldTest, TellsWithheldValues)
{
    EXPECT_EQ(IsWithheld(GetParam().value), GetParam().withheld);
}

// Redaction phrases count whatever words follow them, and so does a lone dash. Names of privacy
// services are organisation names and must stay public.
INSTANTIATE_TEST_SUITE_P(
    Values, IsWithheldTest,
    testing::Values(
        WithheldCase{{"IcannRedaction"}, "REDACTED FOR PRIVACY", true},
        WithheldCase{{"EuRegistrarRedaction"}, "Redacted | EU Registrar", true},
        WithheldCase{{"DataProtected"}, "Data Protected", true},
        WithheldCase{{"NotDisclosedWithANote"}, "Not Disclosed - Visit www.internet.ee", true},
        WithheldCase{
            {"RddsNote"}, "Please query the RDDS service of the Registrar of Record", true},
        WithheldCase{{"Hidden"}, "Hidden upon user request", true},
        WithheldCase{{"Dash"}, "-", true}, WithheldCase{{"NotAssigned"}, "Not assigned", true},
        WithheldCase{{"PrivacyServiceIsPublic"}, "Domain Protection Services, Inc.", false},
        WithheldCase{{"PrivacyInANameIsPublic"}, "Whois Privacy Protection Service, Inc.", false}),
    test::CaseName());

// Domain and name-server values: case, trailing dots, IDNs, addresses and notes beside them.
struct NameCase : test::NamedCase {
    std::string_view value;
    // Lower-case A-label form, or nullopt when the value is no domain name.
    std::optional<std::string> ascii;
    // Unicode form, expected empty for names with no IDN label.
    std::string unicode;
};

class DomainNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DomainNameTest, GivesTheLowerCaseALabelsAndTheUnicodeForm)
{
    const auto name = DomainNameFrom(GetParam().value);
    ASSERT_EQ(name.has_value(), GetParam().ascii.has_value());
    if (name) {
        EXPECT_EQ(name->ascii, *GetParam().ascii);
        EXPECT_EQ(name->unicode, GetParam().unicode);
    }
}

// Upper case is lowered and the trailing dot dropped. An A-label and its U-label give the same
// pair of forms. Only the first word counts, so a note in brackets is ignored. A row of dashes, a
// mail address and an empty label between two dots are not names.
INSTANTIATE_TEST_SUITE_P(
    Values, DomainNameTest,
    testing::Values(NameCase{{"UpperCase"}, "GOOGLE.COM", "google.com", ""},
                    NameCase{{"TrailingDot"}, "ns1.google.com.", "ns1.google.com", ""},
                    NameCase{{"ALabel"}, "XN--KLN-SNA.DE", "xn--kln-sna.de", "k\xC3\xB6ln.de"},
                    NameCase{{"ULabel"}, "K\xC3\xB6ln.de", "xn--kln-sna.de", "k\xC3\xB6ln.de"},
                    NameCase{{"FirstWordOnly"}, "google.com (registered)", "google.com", ""},
                    NameCase{{"Rule"}, "-------", std::nullopt, ""},
                    NameCase{{"Mail"}, "dns-admin@google.com", std::nullopt, ""},
                    NameCase{{"EmptyLabel"}, "google..com", std::nullopt, ""}),
    test::CaseName());

struct NameServerCase : test::NamedCase {
    std::string_view value;
    // Lower-case host without a trailing dot, or nullopt.
    std::optional<std::string> host;
};

class NameServerTest : public testing::TestWithParam<NameServerCase> {};

TEST_P(NameServerTest, GivesTheHostAlone)
{
    EXPECT_EQ(NameServerFrom(GetParam().value), GetParam().host);
}

// Addresses and notes after the host are dropped, whether bare, in round brackets or in square
// brackets. In a zone-file line the host is the name after NS, with or without the IN class. A
// single label and a withheld note give no host.
INSTANTIATE_TEST_SUITE_P(
    Values, NameServerTest,
    testing::Values(
        NameServerCase{{"WithAddresses"}, "D.DNS.KR 2001:dcc:4:0:0:0:0:1 203.83.159.1", "d.dns.kr"},
        NameServerCase{{"WithAStateNote"}, "ns1.google.com [Ok]", "ns1.google.com"},
        NameServerCase{
            {"WithAnAddressInBrackets"}, "ns3.google.com (216.239.36.10)", "ns3.google.com"},
        NameServerCase{{"ZoneFileLine"}, "google.pt NS ns4.google.com.", "ns4.google.com"},
        NameServerCase{
            {"ZoneFileLineWithClass"}, "google.pt IN NS ns4.google.com.", "ns4.google.com"},
        NameServerCase{{"OneLabel"}, "localhost", std::nullopt},
        NameServerCase{{"Withheld"}, "NOT DISCLOSED!", std::nullopt}),
    test::CaseName());

// AS numbers and blocks as whois and RDAP write them.
struct AsNumberCase : test::NamedCase {
    std::string_view value;
    // Expected number, or "first-last" block, as decimal text; nullopt when rejected.
    std::optional<std::string> number;
};

class AsNumberTest : public testing::TestWithParam<AsNumberCase> {};

TEST_P(AsNumberTest, GivesTheNumberOrTheBlock)
{
    EXPECT_EQ(AsNumberFrom(GetParam().value), GetParam().number);
}

// The AS prefix is dropped in either case and leading zeros are removed. A block whose ends are
// equal collapses to one number, e.g. "AS13335 - AS13335" gives "13335". 4294967296 is one past
// the largest 32-bit value and is rejected.
INSTANTIATE_TEST_SUITE_P(Values, AsNumberTest,
                         testing::Values(AsNumberCase{{"Prefixed"}, "AS205697", "205697"},
                                         AsNumberCase{{"LowerCasePrefix"}, "as15169", "15169"},
                                         AsNumberCase{{"Block"}, "264605-265628", "264605-265628"},
                                         AsNumberCase{{"BlockOfOne"}, "AS13335 - AS13335", "13335"},
                                         AsNumberCase{{"LeadingZeros"}, "007", "7"},
                                         AsNumberCase{{"Above32Bits"}, "4294967296", std::nullopt},
                                         AsNumberCase{{"Word"}, "ASN", std::nullopt}),
                         test::CaseName());

// DnssecFrom gives true or false only for words about signing, whatever their spacing and case,
// and nullopt for key data. CountryFrom keeps the code before a bracketed name but passes a bare
// country name through. AddressRangeFrom collapses the blanks around the dash and rejects a
// prefix.
TEST(RecordValuesTest, DnssecWordsAndCountryForms)
{
    EXPECT_EQ(DnssecFrom("signedDelegation"), true);
    EXPECT_EQ(DnssecFrom("signed delegation"), true);
    EXPECT_EQ(DnssecFrom("unSigned"), false);
    EXPECT_EQ(DnssecFrom("N"), false);
    EXPECT_EQ(DnssecFrom("\xEB\xAF\xB8\xEC\x84\x9C\xEB\xAA\x85"), false); // 미서명
    EXPECT_EQ(DnssecFrom("257 3 8 AwEAAY"), std::nullopt);
    EXPECT_EQ(CountryFrom("US (UNITED STATES)"), "US");
    EXPECT_EQ(CountryFrom("United States"), "United States");
    EXPECT_EQ(AddressRangeFrom("171.0.0.0  -  171.1.255.255"), "171.0.0.0 - 171.1.255.255");
    EXPECT_EQ(AddressRangeFrom("170.0.0.0/22"), std::nullopt);
}

TEST(RecordValuesTest, AddressBlocksOfRangesAndPrefixes)
{
    const auto range = AddressBlockFrom("170.0.0.0 - 170.0.3.255");
    const auto prefix = AddressBlockFrom("170.0.0.0/22, 170.0.8.0/24");
    ASSERT_TRUE(range && prefix);
    EXPECT_EQ(range->first, prefix->first);
    EXPECT_EQ(range->last, prefix->last);
    // A /32 IPv6 prefix ends with all 96 low bits set.
    const auto v6 = AddressBlockFrom("2606:4700::/32");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->last, AddressBlockFrom("2606:4700:ffff:ffff:ffff:ffff:ffff:ffff - "
                                         "2606:4700:ffff:ffff:ffff:ffff:ffff:ffff")
                            ->last);
    // Rejected: a range whose end is below its start, ends from two address families, an IPv4
    // prefix longer than 32 bits, and a network name.
    EXPECT_FALSE(AddressBlockFrom("10.0.0.9 - 10.0.0.1"));
    EXPECT_FALSE(AddressBlockFrom("10.0.0.0 - ::1"));
    EXPECT_FALSE(AddressBlockFrom("10.0.0.0/33"));
    EXPECT_FALSE(AddressBlockFrom("STARHUBINTERNET-SG"));
}

// Status values of both protocols and the EPP code each states.
struct StatusCase : test::NamedCase {
    std::string_view value;
    // Selects EppStatusFromRdap when true, EppStatusFromWhois otherwise.
    bool rdap;
    // Expected EPP code, empty where the value states none.
    std::string code;
};

class EppStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(EppStatusTest, GivesTheEppCode)
{
    const StatusCase& row = GetParam();
    EXPECT_EQ(row.rdap ? EppStatusFromRdap(row.value) : EppStatusFromWhois(row.value), row.code);
}

// Whois values keep the code before a link or a note, and "OK" alone or before words reads as
// "ok". Upper-case words are joined into the camel-case code. Registry words and a code missing
// its first word give nothing. RDAP words map to codes the same way, with "active" read as "ok"
// and "associated" as "linked"; "locked" has no EPP code.
INSTANTIATE_TEST_SUITE_P(
    Values, EppStatusTest,
    testing::Values(
        StatusCase{{"CodeAndLink"},
                   "clientTransferProhibited https://icann.org/epp#clientTransferProhibited",
                   false,
                   "clientTransferProhibited"},
        StatusCase{{"CodeAndLinkInBrackets"},
                   "clientUpdateProhibited (https://www.icann.org/epp#clientUpdateProhibited)",
                   false,
                   "clientUpdateProhibited"},
        StatusCase{{"CodeAndNote"},
                   "serverDeleteProhibited (Protected by .auLOCKDOWN)",
                   false,
                   "serverDeleteProhibited"},
        StatusCase{{"UpperCaseOk"}, "OK", false, "ok"},
        StatusCase{{"OkAndWords"}, "ok - Normal state.", false, "ok"},
        StatusCase{{"UpperCaseWords"}, "CLIENT DELETE PROHIBITED", false, "clientDeleteProhibited"},
        StatusCase{{"RegistryWord"}, "ACTIVE", false, ""},
        StatusCase{{"DenicWord"}, "connect", false, ""},
        StatusCase{{"HalfACode"}, "UpdateProhibited", false, ""},
        StatusCase{{"RdapWords"}, "client transfer prohibited", true, "clientTransferProhibited"},
        StatusCase{{"RdapActiveIsOk"}, "active", true, "ok"},
        StatusCase{{"RdapAssociatedIsLinked"}, "associated", true, "linked"},
        StatusCase{{"RdapPeriod"}, "Redemption Period", true, "redemptionPeriod"},
        StatusCase{{"RdapOnlyValue"}, "locked", true, ""}),
    test::CaseName());

} // namespace
} // namespace whois
