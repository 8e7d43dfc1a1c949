// What each known server is sent for each kind of query and locale, found by host or by
// directory alias; unknown servers and keyword queries get the request as it is.
#include "servers/DecorateRequest.h"
#include "servers/ServerTable.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace whois {
namespace {

// Checks DecorateRequest, which turns a request, its QueryKind, a server's facts and a
// Japanese-locale flag into the text sent. It also checks JapaneseLocale, which sets that flag
// from LC_ALL, LC_MESSAGES and LANG. Each DecorationCase looks its server up through
// FactsForServer, so a host and its directory alias reach the same facts, and an unknown host
// passes a null server. The cases expect some servers to wrap the query in their own text, some to
// add "/e" only outside a Japanese locale, and keyword queries and unknown servers to be sent
// unchanged.
struct DecorationCase : test::NamedCase {
    std::string_view server;
    std::string_view request;
    QueryKind kind;
    // Passed straight to DecorateRequest in place of what JapaneseLocale would read from the
    // environment.
    bool japaneseLocale;
    std::string_view sent;
};

class DecorateRequestTest : public testing::TestWithParam<DecorationCase> {};

TEST_P(DecorateRequestTest, SendsWhatTheServerExpects)
{
    const DecorationCase& c = GetParam();
    // A null result from FactsForServer is passed on as it is; the unknown-server case relies on
    // that.
    EXPECT_EQ(DecorateRequest(c.request, c.kind, FactsForServer(c.server), c.japaneseLocale),
              c.sent);
}

constexpr QueryKind kDomain = QueryKind::Domain;
constexpr QueryKind kAddress = QueryKind::IpAddress;
constexpr QueryKind kPrefix = QueryKind::IpPrefix;
constexpr QueryKind kAsNumber = QueryKind::AsNumber;

// Worked cases: for whois.nic.ad.jp, "AS2497" becomes "AS 2497", with "/e" added only outside a
// Japanese locale. whois.arin.net sends "a 15169" for AS15169, "n + " before an address of either
// IP version, and "r + = " before a prefix. Denic adds "-T dn,ace" to a domain whatever the
// locale, but sends the top-level "de" bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecorateRequestTest,
    testing::Values(
        DecorationCase{{"DenicDomain"},
                       "whois.denic.de",
                       "example.de",
                       kDomain,
                       false,
                       "-T dn,ace example.de"},
        DecorationCase{{"DenicByAlias"},
                       "de.whois-servers.net",
                       "xn--kln-sna.de",
                       kDomain,
                       true,
                       "-T dn,ace xn--kln-sna.de"},
        DecorationCase{{"DenicTopLevelDomainBare"},
                       "whois.denic.de",
                       "de",
                       QueryKind::TopLevelDomain,
                       false,
                       "de"},
        DecorationCase{{"JprsInEnglish"},
                       "jp.whois-servers.net",
                       "example.co.jp",
                       kDomain,
                       false,
                       "example.co.jp/e"},
        DecorationCase{
            {"JprsInJapanese"}, "whois.jprs.jp", "example.co.jp", kDomain, true, "example.co.jp"},
        DecorationCase{{"JpnicAddressInEnglish"},
                       "whois.nic.ad.jp",
                       "192.0.2.1",
                       kAddress,
                       false,
                       "192.0.2.1/e"},
        DecorationCase{{"JpnicAddressInJapanese"},
                       "whois.nic.ad.jp",
                       "192.0.2.1",
                       kAddress,
                       true,
                       "192.0.2.1"},
        DecorationCase{{"JpnicPrefixInEnglish"},
                       "whois.nic.ad.jp",
                       "192.0.2.0/24",
                       kPrefix,
                       false,
                       "192.0.2.0/24/e"},
        DecorationCase{
            {"JpnicAsNumberInEnglish"}, "whois.nic.ad.jp", "AS2497", kAsNumber, false, "AS 2497/e"},
        DecorationCase{
            {"JpnicAsNumberInJapanese"}, "whois.nic.ad.jp", "AS2497", kAsNumber, true, "AS 2497"},
        DecorationCase{
            {"ArinAddress"}, "whois.arin.net", "192.0.2.1", kAddress, false, "n + 192.0.2.1"},
        DecorationCase{{"ArinIpv6Address"},
                       "whois.arin.net",
                       "2001:db8::1",
                       kAddress,
                       true,
                       "n + 2001:db8::1"},
        DecorationCase{{"ArinPrefix"},
                       "whois.arin.net",
                       "2001:db8::/32",
                       kPrefix,
                       false,
                       "r + = 2001:db8::/32"},
        DecorationCase{{"ArinAsNumber"}, "whois.arin.net", "AS15169", kAsNumber, false, "a 15169"},
        DecorationCase{
            {"ArinDomainBare"}, "whois.arin.net", "arin.net", kDomain, false, "arin.net"},
        DecorationCase{{"VerisignComBare"},
                       "com.whois-servers.net",
                       "example.com",
                       kDomain,
                       false,
                       "example.com"},
        DecorationCase{{"VerisignNetBare"},
                       "whois.verisign-grs.com",
                       "example.net",
                       kDomain,
                       true,
                       "example.net"},
        DecorationCase{{"DkHostmasterByAlias"},
                       "dk.whois-servers.net",
                       "example.dk",
                       kDomain,
                       false,
                       "--charset=utf-8 --show-handles example.dk"},
        DecorationCase{{"RipeAsNumber"},
                       "whois.ripe.net",
                       "AS3333",
                       kAsNumber,
                       false,
                       "--charset UTF-8 AS3333"},
        DecorationCase{{"KeywordQueryAsTyped"},
                       "whois.denic.de",
                       "-T dn example.de",
                       QueryKind::Keyword,
                       false,
                       "-T dn example.de"},
        DecorationCase{{"UnknownServerBare"},
                       "whois.example.test",
                       "example.test",
                       kDomain,
                       false,
                       "example.test"}),
    test::CaseName());

struct LocaleCase : test::NamedCase {
    std::string_view lcAll;
    std::string_view lcMessages;
    std::string_view lang;
    bool japanese;
};

class JapaneseLocaleTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(JapaneseLocaleTest, ReadsTheFirstVariableSet)
{
    const LocaleCase& c = GetParam();
    // The three-argument form takes the values directly, so these cases leave the process
    // environment alone.
    EXPECT_EQ(JapaneseLocale(c.lcAll, c.lcMessages, c.lang), c.japanese);
}

// An empty value counts as not set. A non-Japanese value such as "C" in an earlier variable wins
// over a Japanese one later, and a plain "ja" counts as Japanese.
INSTANTIATE_TEST_SUITE_P(
    Cases, JapaneseLocaleTest,
    testing::Values(LocaleCase{{"JapaneseLang"}, "", "", "ja_JP.UTF-8", true},
                    LocaleCase{{"EnglishLang"}, "", "", "en_US.UTF-8", false},
                    LocaleCase{{"NothingSet"}, "", "", "", false},
                    LocaleCase{
                        {"JapaneseMessagesOverEnglishLang"}, "", "ja_JP.eucJP", "en_US", true},
                    LocaleCase{{"EnglishMessagesOverJapaneseLang"}, "", "C", "ja_JP.UTF-8", false},
                    LocaleCase{{"AllOverJapaneseMessages"}, "C.UTF-8", "ja_JP", "ja_JP", false},
                    LocaleCase{{"JapaneseAll"}, "ja", "en_US", "en_US", true}),
    test::CaseName());

// The variables as the process has them.
TEST(JapaneseLocaleTest, ReadsTheEnvironment)
{
    // A null value unsets the variable; otherwise setenv's last argument 1 overwrites any earlier
    // value.
    const auto set = [](const char* name, const char* value) {
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    };
    set("LC_ALL", nullptr);
    set("LC_MESSAGES", "");
    set("LANG", "ja_JP.UTF-8");
    EXPECT_TRUE(JapaneseLocale());
    set("LC_ALL", "en_US.UTF-8");
    // Once LC_ALL is set, it decides over LANG.
    EXPECT_FALSE(JapaneseLocale());
}

} // namespace
} // namespace whois
