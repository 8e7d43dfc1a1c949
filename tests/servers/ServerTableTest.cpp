// The servers table: the one the program carries parses, is keyed by host and by directory
// alias, and holds what its sources say; a table with a wrong row is refused with a reason.
#include "servers/ServerTable.h"
#include "servers/EmbeddedServerData.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

namespace whois {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Checks ServerTable::Parse over three tab-separated tables (servers, requests and answers), each
// with a fixed header, and the lookups built from the result. Parse returns a ServerTableParse
// holding a table or an error text, which in the cases names the table file and line. Find and
// FactsForServer reach a server by each host in its row, in any letter case and with a trailing
// dot, and by "<tld>.whois-servers.net" for each of its TLDs. Requests and answers rows attach to
// the server whose host they name, and an answers row with "*" goes to AnyServerTexts. Each
// wrong-table case adds one bad row to a minimal valid table.
TEST(BuiltInServerTableTest, Parses)
{
    const ServerTableParse parsed = ServerTable::Parse(
        embedded::kServersTable, embedded::kRequestsTable, embedded::kAnswersTable);
    EXPECT_TRUE(parsed.table.has_value()) << parsed.error;
    EXPECT_FALSE(BuiltInServerTable().Servers().empty());
    EXPECT_FALSE(BuiltInServerTable().AnyServerTexts().empty());
}

struct KeyCase : test::NamedCase {
    std::string_view asked;
    const char* server; // the server's first name; nullptr for none
};

class ServerKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(ServerKeyTest, FindsTheServer)
{
    const ServerFacts* facts = FactsForServer(GetParam().asked);
    if (GetParam().server == nullptr) {
        // gtest evaluates the streamed message only when the check fails, and then facts is
        // non-null, so the host it wrongly found is printed.
        EXPECT_EQ(facts, nullptr) << facts->hosts.front();
    } else {
        ASSERT_NE(facts, nullptr);
        EXPECT_EQ(facts->hosts.front(), GetParam().server);
    }
}

// Worked cases: "net.whois-servers.net" and "whois.pir.org" reach rows whose first host differs
// from the name asked. The directory itself, a name under an alias, a known host used as a label
// of a longer name, and the empty string find nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerKeyTest,
    testing::Values(
        KeyCase{{"Host"}, "whois.denic.de", "whois.denic.de"},
        KeyCase{{"HostInCapitalsWithTrailingDot"}, "WHOIS.Denic.DE.", "whois.denic.de"},
        KeyCase{{"DirectoryAlias"}, "de.whois-servers.net", "whois.denic.de"},
        KeyCase{
            {"DirectoryAliasInCapitalsWithTrailingDot"}, "DE.Whois-Servers.NET.", "whois.denic.de"},
        KeyCase{{"AliasOfTwoDomains"}, "net.whois-servers.net", "whois.verisign-grs.com"},
        KeyCase{{"OlderNameOfAServer"}, "whois.pir.org", "whois.publicinterestregistry.org"},
        KeyCase{{"AliasOfAServerWithSeveralNames"}, "re.whois-servers.net", "whois.nic.fr"},
        KeyCase{{"OtherNameOfOneService"}, "whois.nic.yt", "whois.nic.fr"},
        KeyCase{{"UnknownHost"}, "whois.example.test", nullptr},
        KeyCase{{"UnknownAlias"}, "zz.whois-servers.net", nullptr},
        KeyCase{{"DirectoryItself"}, "whois-servers.net", nullptr},
        KeyCase{{"AliasUnderAnAlias"}, "www.de.whois-servers.net", nullptr},
        KeyCase{{"KnownHostAsALabel"}, "whois.denic.de.example.test", nullptr},
        KeyCase{{"Empty"}, "", nullptr}),
    test::CaseName());

// What the built-in table says of some servers, as its sources have it.
TEST(BuiltInServerTableTest, HoldsCharacterSetsLimitsAndDateOffsets)
{
    // These lambdas dereference the result at once, so each host asked here must be in the
    // built-in table.
    const auto charset = [](std::string_view host) { return FactsForServer(host)->charset; };
    EXPECT_EQ(charset("whois.registro.br"), Charset::Latin1);
    EXPECT_EQ(charset("whois.isnic.is"), Charset::Latin1);
    EXPECT_EQ(charset("whois.nic.ad.jp"), Charset::Iso2022Jp);
    EXPECT_EQ(charset("kg.whois-servers.net"), Charset::Windows1251);
    EXPECT_EQ(charset("whois.jprs.jp"), Charset::Utf8);
    EXPECT_EQ(charset("whois.verisign-grs.com"), std::nullopt);

    const auto limits = [](std::string_view host) { return FactsForServer(host)->publishedLimits; };
    EXPECT_EQ(limits("uk.whois-servers.net"),
              (std::vector<QueryLimit>{{5, seconds(1)}, {1000, hours(24)}}));
    EXPECT_EQ(limits("whois.eu"), (std::vector<QueryLimit>{{15, seconds(60)}}));
    EXPECT_EQ(limits("whois.dns.be"), (std::vector<QueryLimit>{{100, hours(1)}}));
    EXPECT_TRUE(limits("whois.denic.de").empty());

    // 9 × 60 = 540 minutes, an offset of +09:00.
    EXPECT_EQ(FactsForServer("jp.whois-servers.net")->dateUtcOffset, minutes(9 * 60));
    EXPECT_EQ(FactsForServer("whois.denic.de")->dateUtcOffset, std::nullopt);
}

// Column orders the rows below must follow; NeedsEachTablesHeader shows a header with columns in
// another order is refused.
constexpr std::string_view kServersHeader = "hosts\ttlds\tcharset\tlimits\tdate_offset\tsource\n";
constexpr std::string_view kRequestsHeader = "host\tkinds\ttemplate\tlocale\tsource\n";
constexpr std::string_view kAnswersHeader = "host\tverdict\ttext\tsource\n";

TEST(ServerTableTest, ReadsEveryColumn)
{
    // A '#' line, a blank line and CRLF endings are all accepted, and "-" leaves a column empty.
    // "5/1s 200/2d" gives {5, 1 s} and {200, 48 h}, "-03:00" gives −180 minutes, and "cp1251"
    // gives Windows1251.
    const std::string servers = std::string(kServersHeader) +
                                "# a comment\r\n"
                                "\n"
                                "whois.a.test,old.a.test\ta,b\tcp1251\t5/1s 200/2d\t-03:00\tsrc\r\n"
                                "Whois.B.Test\t-\t-\t-\t-\tsrc\n";
    // The first row reaches server a through its second host "old.a.test", and the rows keep file
    // order, so requests[0] is the as-number row.
    const std::string requests = std::string(kRequestsHeader) +
                                 "old.a.test\tas-number\ta {digits}\tjapanese\tsrc\n"
                                 "whois.a.test\tdomain,ip-prefix\t-x {query}\tany\tsrc\n";
    // The "*" row goes to AnyServerTexts and not to any server's answers.
    const std::string answers = std::string(kAnswersHeader) +
                                "whois.a.test\tlimited\tgo away for {seconds} s\tsrc\n"
                                "*\tno-match\tNOT FOUND\tsrc\n";
    const ServerTableParse parsed = ServerTable::Parse(servers, requests, answers);
    ASSERT_TRUE(parsed.table) << parsed.error;
    const ServerTable& table = *parsed.table;

    // Found through the alias of TLD "b", and the same pointer comes back for "old.a.test", so
    // both keys lead to one ServerFacts.
    const ServerFacts* a = table.Find("b.whois-servers.net");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, table.Find("old.a.test"));
    EXPECT_EQ(a->hosts, (std::vector<std::string>{"whois.a.test", "old.a.test"}));
    EXPECT_EQ(a->tlds, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a->charset, Charset::Windows1251);
    EXPECT_EQ(a->publishedLimits, (std::vector<QueryLimit>{{5, seconds(1)}, {200, hours(48)}}));
    EXPECT_EQ(a->dateUtcOffset, minutes(-180));
    ASSERT_EQ(a->requests.size(), 2u);
    EXPECT_EQ(a->requests[0].kinds, std::vector<QueryKind>{QueryKind::AsNumber});
    EXPECT_EQ(a->requests[0].locale, LocaleCondition::Japanese);
    EXPECT_EQ(a->requests[1].kinds,
              (std::vector<QueryKind>{QueryKind::Domain, QueryKind::IpPrefix}));
    EXPECT_EQ(a->requests[1].text, "-x {query}");
    ASSERT_EQ(a->answers.size(), 1u);
    EXPECT_EQ(a->answers[0].verdict, Verdict::Limited);
    ASSERT_EQ(table.AnyServerTexts().size(), 1u);
    EXPECT_EQ(table.AnyServerTexts()[0].pattern.Text(), "NOT FOUND");

    // Found in lower case though the row writes "Whois.B.Test"; its "-" columns give empty lists
    // and no charset.
    const ServerFacts* b = table.Find("whois.b.test");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->tlds.empty() && b->publishedLimits.empty() && b->requests.empty());
    EXPECT_EQ(b->charset, std::nullopt);
}

// A table with one wrong row, and where the reason must point.
struct WrongTableCase : test::NamedCase {
    std::string_view servers; // rows after the header
    std::string_view requests;
    std::string_view answers;
    // Text that must appear somewhere in the error.
    std::string_view reasonHolds;
};

class WrongTableTest : public testing::TestWithParam<WrongTableCase> {};

TEST_P(WrongTableTest, IsRefusedWithItsReason)
{
    const WrongTableCase& c = GetParam();
    const std::string servers =
        std::string(kServersHeader) + "whois.a.test\ta\t-\t-\t-\tsrc\n" + std::string(c.servers);
    const ServerTableParse parsed =
        ServerTable::Parse(servers, std::string(kRequestsHeader) + std::string(c.requests),
                           std::string(kAnswersHeader) + std::string(c.answers));
    EXPECT_FALSE(parsed.table);
    EXPECT_NE(parsed.error.find(c.reasonHolds), std::string::npos) << parsed.error;
}

// Worked cases: MissingColumn has five columns instead of six, and a source of "-" is refused.
// "WHOIS.A.TEST" clashes with whois.a.test despite its case, and the repeated TLD is quoted in the
// reason. {digits} is refused for a domain kind, a template lacking {query} is refused, and an
// answer text starting with {text} is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongTableTest,
    testing::Values(
        WrongTableCase{
            {"MissingColumn"}, "whois.b.test\tb\t-\t-\tsrc\n", "", "", "servers.tsv line 3"},
        WrongTableCase{{"MissingSource"}, "whois.b.test\tb\t-\t-\t-\t-\n", "", "", "source"},
        WrongTableCase{{"EmptyColumn"}, "whois.b.test\t\t-\t-\t-\tsrc\n", "", "", "empty"},
        WrongTableCase{
            {"UnknownCharset"}, "whois.b.test\tb\tlatin9\t-\t-\tsrc\n", "", "", "latin9"},
        WrongTableCase{{"LimitWithoutPeriod"}, "whois.b.test\tb\t-\t5\t-\tsrc\n", "", "", "limits"},
        WrongTableCase{
            {"LimitOfNoQueries"}, "whois.b.test\tb\t-\t0/1s\t-\tsrc\n", "", "", "limits"},
        WrongTableCase{
            {"LimitInUnknownUnits"}, "whois.b.test\tb\t-\t5/1w\t-\tsrc\n", "", "", "limits"},
        WrongTableCase{
            {"OffsetWithoutMinutes"}, "whois.b.test\tb\t-\t-\t+9\tsrc\n", "", "", "offset"},
        WrongTableCase{{"HostTwice"}, "WHOIS.A.TEST\tb\t-\t-\t-\tsrc\n", "", "", "whois.a.test"},
        WrongTableCase{{"AliasTwice"}, "whois.b.test\ta\t-\t-\t-\tsrc\n", "", "", "\"a\""},
        WrongTableCase{{"RequestForAnUnknownServer"},
                       "",
                       "whois.b.test\tdomain\t{query}/e\tany\tsrc\n",
                       "",
                       "requests.tsv line 2"},
        WrongTableCase{{"KeywordQueriesAreNeverDecorated"},
                       "",
                       "whois.a.test\tkeyword\t-x {query}\tany\tsrc\n",
                       "",
                       "keyword"},
        WrongTableCase{{"TemplateWithoutTheQuery"},
                       "",
                       "whois.a.test\tdomain\t-T dn,ace\tany\tsrc\n",
                       "",
                       "template"},
        WrongTableCase{{"DigitsOfADomain"},
                       "",
                       "whois.a.test\tdomain,as-number\ta {digits}\tany\tsrc\n",
                       "",
                       "template"},
        WrongTableCase{
            {"UnknownLocale"}, "", "whois.a.test\tdomain\t{query}/e\tjp\tsrc\n", "", "locale"},
        WrongTableCase{{"AnswerOfAnUnknownServer"},
                       "",
                       "",
                       "whois.b.test\tno-match\tNOT FOUND\tsrc\n",
                       "answers.tsv line 2"},
        WrongTableCase{{"UnknownVerdict"}, "", "", "*\tfree\tStatus: free\tsrc\n", "verdict"},
        WrongTableCase{
            {"TextThatMatchesAnyLine"}, "", "", "*\tno-match\t{text} x\tsrc\n", "{text}"}),
    test::CaseName());

TEST(ServerTableTest, NeedsEachTablesHeader)
{
    // A servers table of only its header is valid, so the second Parse can fail only on the
    // requests header, whose locale and template columns are swapped.
    const std::string servers = std::string(kServersHeader);
    EXPECT_NE(ServerTable::Parse("", kRequestsHeader, kAnswersHeader).error.find("servers.tsv"),
              std::string::npos);
    EXPECT_NE(ServerTable::Parse(servers, "host\tkinds\tlocale\ttemplate\tsource\n", kAnswersHeader)
                  .error.find("requests.tsv line 1"),
              std::string::npos);
}

} // namespace
} // namespace whois
