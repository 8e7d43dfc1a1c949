/*
 * Checks RecordFromRdap, which reads an RDAP answer body into a record, by comparing RecordJson of
 * the result with the expected JSON for each row. Each row shows how one member of a server's
 * answer is mapped. The last rows show that an error object, an entity, a non-object or a non-JSON
 * body gives an empty record.
 */
#include "records/RdapRecord.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace whois {
namespace {

using nlohmann::json;

// RDAP objects shaped as servers send them, each showing one member a reader must map.
struct RdapCase : test::NamedCase {
    // The raw answer body as a server would send it.
    std::string_view answer;
    // The whole expected RecordJson output; an empty object means nothing was read.
    json record;
};

class RdapRecordTest : public testing::TestWithParam<RdapCase> {};

TEST_P(RdapRecordTest, ReadsTheRecord)
{
    // The JSON is compared whole, so an extra or missing field fails as surely as a wrong value.
    EXPECT_EQ(RecordJson(RecordFromRdap(GetParam().answer)), GetParam().record);
}

// Traced from the rows: status words map to EPP codes whatever their case or spacing, once each,
// with "active" as "ok" and unknown words or non-strings dropped. Host names are lower-cased, lose
// a trailing dot, are given in A-label form and are deduplicated, skipping a non-name. A redacted
// organisation is left out, yet the adr cc still gives the country. A non-numeric registrar ID is
// ignored. Event dates become UTC, dropping unreadable ones. A CIDR entry without a length is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Answers, RdapRecordTest,
    testing::Values(
        RdapCase{{"StatusWordsAsEppCodesOnceEach"},
                 R"({"objectClassName":"domain","ldhName":"EXAMPLE.COM",
                     "status":["client hold","Client Hold","active","locked",7]})",
                 {{"domain", "example.com"}, {"status", {"clientHold", "ok"}}}},
        RdapCase{{"UnicodeNameOnly"},
                 R"({"objectClassName":"domain","unicodeName":"köln.de"})",
                 {{"domain", "xn--kln-sna.de"}, {"unicode", "köln.de"}}},
        RdapCase{{"NameServersLowerCaseOnceEach"},
                 R"({"objectClassName":"domain","ldhName":"example.com","nameservers":[
                     {"ldhName":"NS1.EXAMPLE.NET."},{"ldhName":"ns1.example.net"},
                     {"unicodeName":"ns.bücher.example"},{"ldhName":"not a name"}]})",
                 {{"domain", "example.com"},
                  {"name_servers", {"ns1.example.net", "ns.xn--bcher-kva.example"}}}},
        RdapCase{{"RedactedOrganisationAndCountryByCode"},
                 R"({"objectClassName":"domain","ldhName":"example.com","entities":[
                     {"roles":["registrant"],"vcardArray":["vcard",[
                       ["org",{},"text","REDACTED FOR PRIVACY"],
                       ["adr",{"cc":"DE"},"text",["","","","","","",""]]]]}]})",
                 {{"domain", "example.com"}, {"registrant_country", "DE"}}},
        RdapCase{{"RegistrarByOrganisationAndAnIdThatIsNoNumber"},
                 R"({"objectClassName":"domain","ldhName":"example.com","entities":[
                     {"roles":["registrar"],"publicIds":[{"type":"IANA Registrar ID","identifier":"n/a"}],
                      "vcardArray":["vcard",[["org",{},"text","Example Registrar"]]]}]})",
                 {{"domain", "example.com"}, {"registrar", "Example Registrar"}}},
        RdapCase{{"EventDatesInUtcAndUnreadable"},
                 R"({"objectClassName":"domain","ldhName":"example.com","events":[
                     {"eventAction":"registration","eventDate":"2001-02-03T04:05:06+09:00"},
                     {"eventAction":"expiration","eventDate":"soon"},
                     {"eventAction":"last changed","eventDate":"2020-01-01T00:00:00Z"}],
                     "secureDNS":{"delegationSigned":true}})",
                 {{"domain", "example.com"},
                  {"created", "2001-02-02T19:05:06Z"},
                  {"updated", "2020-01-01T00:00:00Z"},
                  {"dnssec", true}}},
        RdapCase{
            {"AutnumBlock"},
            R"({"objectClassName":"autnum","startAutnum":64512,"endAutnum":65534,"name":"RESERVED"})",
            {{"number", "64512-65534"}, {"name", "RESERVED"}}},
        RdapCase{
            {"NetworkWithTwoPrefixes"},
            R"({"objectClassName":"ip network","startAddress":"192.0.2.0","endAddress":"192.0.3.255",
                     "cidr0_cidrs":[{"v4prefix":"192.0.2.0","length":24},{"v4prefix":"192.0.3.0","length":24},
                                    {"v4prefix":"198.51.100.0"}],"country":"NL"})",
            {{"range", "192.0.2.0 - 192.0.3.255"},
             {"cidr", "192.0.2.0/24, 192.0.3.0/24"},
             {"country", "NL"}}},
        RdapCase{{"ErrorObject"}, R"({"errorCode":404,"title":"Not Found"})", json::object()},
        RdapCase{{"Entity"}, R"({"objectClassName":"entity","handle":"EX1"})", json::object()},
        RdapCase{{"NotAnObject"}, R"(["domain"])", json::object()},
        RdapCase{{"NotJson"}, "<html>rate limited</html>", json::object()}),
    test::CaseName());

} // namespace
} // namespace whois
