/*
 * Feeds short whois answers to RecordFromWhoisText with a server hint and an optional offset, and
 * compares the record's JSON with exactly the members expected. Each row isolates one reading
 * rule: which of two fields wins, which object in a multi-object answer is the record, or where a
 * date's zone comes from. For AS numbers and networks, the organisation and country come from the
 * linked organisation section, not from a person object. Rows expecting an empty object check that
 * a limit notice or an empty answer gives no members.
 */
#include "records/WhoisRecord.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace whois {
namespace {

using nlohmann::json;

// Small answers in the forms of real ones, each showing one way a reader goes wrong: a field
// shadowed or lost, a value taken from the wrong object, a zone not applied.
struct TextCase : test::NamedCase {
    // Full answer text with its own line endings, CRLF or LF.
    std::string_view answer;
    // Every member the record must have and no others; compared as JSON, so a single AS number
    // must be a number and a block a string.
    json record;
    // Server hint used unless a row names one; day-first forms and holder links depend on it.
    std::string_view server = "whois.example";
    // Offset in minutes the caller knows for the server; nullopt leaves the zone to the answer.
    std::optional<int> offset = std::nullopt;
};

class WhoisRecordTest : public testing::TestWithParam<TextCase> {};

TEST_P(WhoisRecordTest, ReadsTheRecord)
{
    const TextCase& row = GetParam();
    const Record record =
        RecordFromWhoisText(row.answer, WhoisAnswerHints{std::string(row.server), row.offset});
    // Comparing the whole JSON means any extra member, such as a contact's name or country taken
    // as the holder's, fails the row.
    EXPECT_EQ(RecordJson(record), row.record);
}

// An empty registrar expiry does not hide the registry's. Values may sit on the lines under a
// heading. Names under a contact heading are not the holder, and a Server Name block before the
// Domain Name block is another object. For one server, the holder is the object whose nic-hdl
// matches holder-c. A zone named in one date applies to a date that names none, a caller's 540
// does the same, and with neither the date stays UTC. Of several networks, the narrowest (/24 over
// /9) wins, with its own organisation.
INSTANTIATE_TEST_SUITE_P(
    Answers, WhoisRecordTest,
    testing::Values(
        TextCase{{"EmptyRegistrarDateDoesNotShadowTheRegistrys"},
                 "Domain Name: EXAMPLE.ORG\r\n"
                 "Registrar Registration Expiration Date:\r\n"
                 "Registry Expiry Date: 2020-10-20T04:00:00Z\r\n",
                 {{"domain", "example.org"}, {"expires", "2020-10-20T04:00:00Z"}}},
        TextCase{{"TabsAroundAndInsideValues"},
                 "domain:\texample.ru\nregistrar:\tEXAMPLE\tREG\t\nnserver:\t\tns1.example.net.\t\n"
                 "paid-till:\t2015.03.05\n",
                 {{"domain", "example.ru"},
                  {"registrar", "EXAMPLE REG"},
                  {"name_servers", {"ns1.example.net"}},
                  {"expires", "2015-03-05T00:00:00Z"}}},
        TextCase{
            {"ValuesOnTheLinesUnderTheirHeadings"},
            "\n    Domain name:\n        example.co.uk\n\n    Registrant:\n        Example Ltd\n\n"
            "    Registrar:\n        Example Registrar Ltd [Tag = EXAMPLE]\n"
            "        URL: http://www.example.net\n\n    Relevant dates:\n"
            "        Registered on: 14-Feb-1999\n\n    Name servers:\n"
            "        ns1.example.net    192.0.2.1\n        ns2.example.net\n\n",
            {{"domain", "example.co.uk"},
             {"registrant_organization", "Example Ltd"},
             {"registrar", "Example Registrar Ltd [Tag = EXAMPLE]"},
             {"created", "1999-02-14T00:00:00Z"},
             {"name_servers", {"ns1.example.net", "ns2.example.net"}}}},
        TextCase{{"ContactsUnderTheirHeadingsAreNotTheHolder"},
                 "Domain: example.ee\n\nAdministrative contact\nname: Jane Doe\n\n"
                 "Registrant:\nname: Example Foundation\nchanged: 2015-10-30 08:31:21 +02:00\n",
                 {{"domain", "example.ee"}, {"registrant_organization", "Example Foundation"}}},
        TextCase{{"RedactedHolderGivesNothing"},
                 "Domain Name: example.com\nRegistrant Organization: REDACTED FOR PRIVACY\n"
                 "Registrant Country: REDACTED FOR PRIVACY\n",
                 {{"domain", "example.com"}}},
        TextCase{{"HostRecordsBeforeTheDomainAreOtherObjects"},
                 "   Server Name: EXAMPLE.COM.AU\n   Registrar: HOST REGISTRAR\n\n"
                 "   Domain Name: EXAMPLE.COM\n   Registrar: DOMAIN REGISTRAR\n",
                 {{"domain", "example.com"}, {"registrar", "DOMAIN REGISTRAR"}}},
        TextCase{{"HolderObjectLinkedByItsHandle"},
                 "domain:      example.fr\nholder-c:    EX1-FRNIC\n\n"
                 "registrar:   EXAMPLE REGISTRAR\ncountry:     US\n\n"
                 "nic-hdl:     EX2-FRNIC\ncontact:     Someone Else\ncountry:     DE\n\n"
                 "nic-hdl:     EX1-FRNIC\ntype:        ORGANIZATION\ncontact:     Example SA\n"
                 "country:     FR\n",
                 {{"domain", "example.fr"},
                  {"registrant_organization", "Example SA"},
                  {"registrant_country", "FR"}},
                 "whois.nic.fr"},
        TextCase{{"IdnDomainGivesBothForms"},
                 "Domain: k\xC3\xB6ln.de\nNserver: ns1.example.net\n",
                 {{"domain", "xn--kln-sna.de"},
                  {"unicode", "k\xC3\xB6ln.de"},
                  {"name_servers", {"ns1.example.net"}}}},
        TextCase{{"ZoneNamedByTheAnswer"},
                 "[Domain Name]                   EXAMPLE.JP\n[Created on]                    "
                 "2005/05/30\n"
                 "[Last Updated]                  2019/04/01 01:05:13 (JST)\n",
                 {{"domain", "example.jp"},
                  {"created", "2005-05-29T15:00:00Z"},
                  {"updated", "2019-03-31T16:05:13Z"}},
                 "whois.jprs.jp"},
        TextCase{{"ZoneGivenByTheCaller"},
                 "[Domain Name]                   EXAMPLE.JP\n[Created on]                    "
                 "2005/05/30\n",
                 {{"domain", "example.jp"}, {"created", "2005-05-29T15:00:00Z"}},
                 "whois.jprs.jp",
                 540},
        TextCase{{"NoZoneAnywhereIsUtc"},
                 "[Domain Name]                   EXAMPLE.JP\n[Created on]                    "
                 "2005/05/30\n",
                 {{"domain", "example.jp"}, {"created", "2005-05-30T00:00:00Z"}},
                 "whois.jprs.jp"},
        TextCase{{"RuCenterRecordCreated"},
                 "domain:        EXAMPLE.SU\nrecord created: 2000.03.25 23:20:39\n",
                 {{"domain", "example.su"}, {"created", "2000-03-25T23:20:39Z"}}},
        TextCase{
            {"RipeAutNumWithItsOrganisation"},
            "% Information related to 'AS205697'\n\n"
            "aut-num:        AS205697\nas-name:        ALOJALIA\norg:            ORG-IYCS4-RIPE\n"
            "admin-c:        APR41-RIPE\n\n"
            "organisation:   ORG-IYCS4-RIPE\norg-name:       ALOJALIA CLOUD S.L.\ncountry:        "
            "ES\n\n"
            "person:         Someone\ncountry:        PT\nnic-hdl:        APR41-RIPE\n",
            {{"number", 205697},
             {"name", "ALOJALIA"},
             {"organization", "ALOJALIA CLOUD S.L."},
             {"country", "ES"}}},
        TextCase{{"ArinAutnum"},
                 "ASNumber:       13335\nASName:         CLOUDFLARENET\nASHandle:       AS13335\n\n"
                 "OrgName:        Cloudflare, Inc.\nOrgId:          CLOUD14\nCountry:        US\n",
                 {{"number", 13335},
                  {"name", "CLOUDFLARENET"},
                  {"handle", "AS13335"},
                  {"organization", "Cloudflare, Inc."},
                  {"country", "US"}}},
        TextCase{{"ArinAutnumBlock"},
                 "ASNumber:       64512 - 65534\nASName:         IANA-RESERVED\n",
                 {{"number", "64512-65534"}, {"name", "IANA-RESERVED"}}},
        TextCase{{"NarrowestOfTheNetworksListed"},
                 "# start\n\nNetRange:       8.0.0.0 - 8.127.255.255\nCIDR:           8.0.0.0/9\n"
                 "NetName:        WIDE-8\nNetHandle:      NET-8-0-0-0-1\n\n"
                 "OrgName:        Wide Networks, LLC\nCountry:        US\n\n# end\n\n# start\n\n"
                 "NetRange:       8.8.8.0 - 8.8.8.255\nCIDR:           8.8.8.0/24\n"
                 "NetName:        NARROW\nNetHandle:      NET-8-8-8-0-1\n\n"
                 "OrgName:        Narrow Inc.\n\n# end\n",
                 {{"range", "8.8.8.0 - 8.8.8.255"},
                  {"cidr", "8.8.8.0/24"},
                  {"name", "NARROW"},
                  {"handle", "NET-8-8-8-0-1"},
                  {"organization", "Narrow Inc."}}},
        TextCase{
            {"PrefixWhereARangeGoes"},
            "inetnum:     200.160.0.0/20\nowner:       Example Network\ncountry:     BR\n",
            {{"cidr", "200.160.0.0/20"}, {"organization", "Example Network"}, {"country", "BR"}}},
        TextCase{{"BytesNotUtf8AreReplaced"},
                 "domain:      example.br\nowner:       N\xFA"
                 "cleo Example\n",
                 {{"domain", "example.br"},
                  {"registrant_organization", "N\xEF\xBF\xBD"
                                              "cleo Example"}}},
        TextCase{{"LimitMessage"},
                 "WHOIS LIMIT EXCEEDED - SEE WWW.PIR.ORG/WHOIS FOR DETAILS\n",
                 json::object()},
        TextCase{{"Nothing"}, "", json::object()}),
    test::CaseName());

} // namespace
} // namespace whois
