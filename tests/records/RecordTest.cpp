/*
 * Tests that a record's JSON holds only the members the answer stated and that JSON text survives
 * invalid UTF-8. Also tests that MergeRecords fills gaps in the final answer's record from the
 * registry's record only when both describe the same domain or the same network block.
 */
#include "records/Record.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace whois {
namespace {

using nlohmann::json;

TEST(RecordTest, JsonHoldsOnlyWhatTheAnswerSaid)
{
    // An empty record gives an empty object, so unset members are left out rather than written as
    // null or empty.
    EXPECT_EQ(RecordJsonText(Record{}), "{}");
    DomainRecord domain;
    domain.domain = "example.com";
    // false is a stated value and is written, unlike an unset dnssec.
    domain.dnssec = false;
    EXPECT_EQ(RecordJsonText(domain), R"({"dnssec":false,"domain":"example.com"})");
    AsNumberRecord number;
    number.number = "4294967295";
    // A single AS number is written as a JSON unsigned number, even at the 32-bit maximum, while a
    // block stays a string.
    EXPECT_EQ(RecordJson(number), (json{{"number", 4294967295u}}));
    number.number = "64512-65534";
    EXPECT_EQ(RecordJson(number), (json{{"number", "64512-65534"}}));
}

TEST(RecordTest, JsonTextNeverThrowsOnBytesThatAreNotUtf8)
{
    IpNetworkRecord network;
    network.name = "bad\xFF";
    // The 0xFF byte becomes the three bytes of U+FFFD instead of making the JSON text throw.
    EXPECT_EQ(RecordJsonText(network), "{\"name\":\"bad\xEF\xBF\xBD\"}");
}

DomainRecord Domain(std::string name, std::string registrar, std::string expires,
                    std::vector<std::string> status)
{
    DomainRecord record;
    record.domain = std::move(name);
    record.registrar = std::move(registrar);
    record.expires = std::move(expires);
    record.status = std::move(status);
    return record;
}

IpNetworkRecord Network(std::string range, std::string cidr, std::string name)
{
    IpNetworkRecord record;
    record.range = std::move(range);
    record.cidr = std::move(cidr);
    record.name = std::move(name);
    return record;
}

// A registrar's (or a referred registry's) record merged with the registry's before it.
struct MergeCase : test::NamedCase {
    // Record from the later answer, passed first to MergeRecords; its non-empty values win.
    Record final;
    // Record from the earlier registry answer, used only to fill members the final one lacks.
    Record registry;
    Record merged;
};

class MergeRecordsTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeRecordsTest, FillsWhatTheFinalAnswerLacks)
{
    EXPECT_EQ(MergeRecords(GetParam().final, GetParam().registry), GetParam().merged);
}

// The registrar's own spelling of its name is kept over the registry's, while the empty expiry and
// status are taken from the registry. A record for another domain or of another kind is ignored. A
// network with the same /22 prefix gets the registry's range and name, but a /24 inside that /22
// is a different block and stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Records, MergeRecordsTest,
    testing::Values(
        MergeCase{{"RegistrarsValuesWinAndGapsAreFilled"},
                  Domain("example.com", "Registrar Inc.", "", {}),
                  Domain("example.com", "REGISTRAR INC", "2030-01-01T00:00:00Z", {"serverHold"}),
                  Domain("example.com", "Registrar Inc.", "2030-01-01T00:00:00Z", {"serverHold"})},
        MergeCase{{"EmptyFinalGivesTheRegistrys"},
                  Record{},
                  Domain("example.com", "", "", {"ok"}),
                  Domain("example.com", "", "", {"ok"})},
        MergeCase{{"OtherDomainIsNotMerged"},
                  Domain("example.com", "", "", {}),
                  Domain("example.net", "Registrar Inc.", "", {}),
                  Domain("example.com", "", "", {})},
        MergeCase{{"OtherKindIsNotMerged"},
                  Domain("example.com", "", "", {}),
                  Network("192.0.2.0 - 192.0.2.255", "", "EXAMPLE"),
                  Domain("example.com", "", "", {})},
        MergeCase{{"SameBlockByPrefix"},
                  Network("", "170.0.0.0/22", ""),
                  Network("170.0.0.0 - 170.0.3.255", "170.0.0.0/22", "ERX-170"),
                  Network("170.0.0.0 - 170.0.3.255", "170.0.0.0/22", "ERX-170")},
        MergeCase{{"SmallerBlockIsNotMerged"},
                  Network("", "170.0.0.0/24", ""),
                  Network("", "170.0.0.0/22", "ERX-170"),
                  Network("", "170.0.0.0/24", "")}),
    test::CaseName());

} // namespace
} // namespace whois
