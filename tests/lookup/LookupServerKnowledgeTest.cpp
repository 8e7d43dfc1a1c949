// What the lookup knows of each server, over real sockets: the request each expects, the
// character set each answers in, and the texts each limits queries or finds nothing with.
#include "LookupFixture.h"

#include "support/CaseName.h"

#include <fstream>
#include <iterator>

namespace whois {
namespace {

std::string ReadSample(const std::string& name)
{
    std::ifstream file(std::string(WHOIS_SAMPLES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

constexpr char kNamedAddress[] = "127.0.0.5";

// A request as the server it goes to expects it. `named`, when given, is the server IANA's
// answer names (addresses and AS numbers start at IANA's); else `directory` answers.
struct RequestCase : test::NamedCase {
    const char* typed;
    const char* directory;
    const char* named;
    bool japanese;
    const char* onTheWire;
};

class RequestFormTest : public LookupTest, public testing::WithParamInterface<RequestCase> {};

TEST_P(RequestFormTest, EachServerIsAskedInItsOwnForm)
{
    const RequestCase& c = GetParam();
    // The server that gets the request: the one IANA names, or the directory's.
    LoopbackWhoisServer* asked = nullptr;
    if (*c.named != '\0') {
        Registry({Answer("refer:        " + std::string(c.named) + "\n")}, kIanaAddress);
        resolver.Add(c.named, kNamedAddress);
        asked = &Server(kNamedAddress, {Answer(AnswerOf(200))});
    } else {
        resolver.Add(c.directory, kRegistryAddress);
        asked = &Registry({Answer(AnswerOf(200))});
    }
    boxes.query = c.typed;
    Lookup::Limits limits;
    limits.japaneseLocale = c.japanese;
    Start(limits);
    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(asked->Received(0), std::string(c.onTheWire) + "\r\n");
    ASSERT_FALSE(observer.steps.empty());
    EXPECT_EQ(observer.steps.back().request, c.onTheWire) << "the request reported is the one sent";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RequestFormTest,
    testing::Values(
        RequestCase{
            {"VerisignBare"}, "example.com", "com.whois-servers.net", "", false, "example.com"},
        RequestCase{{"DenicWholeRecord"},
                    "example.de",
                    "de.whois-servers.net",
                    "",
                    false,
                    "-T dn,ace example.de"},
        RequestCase{{"JprsInEnglish"},
                    "example.co.jp",
                    "jp.whois-servers.net",
                    "",
                    false,
                    "example.co.jp/e"},
        RequestCase{{"JprsInJapaneseForAJapaneseLocale"},
                    "example.co.jp",
                    "jp.whois-servers.net",
                    "",
                    true,
                    "example.co.jp"},
        RequestCase{{"ArinNetwork"}, "8.8.8.8", "", "whois.arin.net", false, "n + 8.8.8.8"},
        RequestCase{{"ArinAsNumber"}, "as15169", "", "whois.arin.net", false, "a 15169"},
        RequestCase{
            {"ArinPrefix"}, "192.0.2.0/24", "", "whois.arin.net", false, "r + = 192.0.2.0/24"},
        RequestCase{
            {"JpnicAsNumberInEnglish"}, "AS2497", "", "whois.nic.ad.jp", false, "AS 2497/e"},
        RequestCase{{"UnknownServerBare"}, "8.8.8.8", "", "whois.example.net", false, "8.8.8.8"}),
    test::CaseName());

// An answer in its server's character set is shown with every letter.
struct CharsetCase : test::NamedCase {
    const char* typed;
    const char* directory;
    std::string sent;
    std::string shown; // UTF-8
};

class AnswerCharsetTest : public LookupTest, public testing::WithParamInterface<CharsetCase> {};

TEST_P(AnswerCharsetTest, EveryLetterIsShown)
{
    const CharsetCase& c = GetParam();
    resolver.Add(c.directory, kRegistryAddress);
    Registry({Answer(c.sent)});
    boxes.query = c.typed;
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, c.shown);
    EXPECT_EQ(observer.finished.back().answer, c.shown);
}

// "Domain: ...\n" lines around a value, long enough to be no short answer.
std::string Record(const std::string& value)
{
    return "Domain Name: example\n" + value + "\n" + std::string(120, '#') + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Charsets, AnswerCharsetTest,
    testing::Values(CharsetCase{{"Latin1Brazil"},
                                "nic.br",
                                "br.whois-servers.net",
                                ReadSample("whois.registro.br__nic.br.txt"),
                                ReadSample("decoded/whois.registro.br__nic.br.txt")},
                    CharsetCase{{"Latin1Iceland"},
                                "isnic.is",
                                "is.whois-servers.net",
                                ReadSample("whois.isnic.is__isnic.is.txt"),
                                ReadSample("decoded/whois.isnic.is__isnic.is.txt")},
                    CharsetCase{{"Iso2022JpByItsEscapes"},
                                "www.jp",
                                "jp.whois-servers.net",
                                ReadSample("whois.jprs.jp__www.jp.txt"),
                                ReadSample("decoded/whois.jprs.jp__www.jp.txt")},
                    CharsetCase{{"Latin1Norway"},
                                "example.no",
                                "no.whois-servers.net",
                                Record("Post Area: Bod\xF8"),
                                Record("Post Area: Bod\xC3\xB8")},
                    CharsetCase{{"Cp1251Kyrgyzstan"},
                                "example.kg",
                                "kg.whois-servers.net",
                                Record("City: \xC1\xE8\xF8\xEA\xE5\xEA"),
                                Record("City: \xD0\x91\xD0\xB8\xD1\x88\xD0\xBA\xD0\xB5\xD0\xBA")},
                    CharsetCase{{"UnknownServerWindows1252"},
                                "example.com",
                                "com.whois-servers.net",
                                Record("City: K\xF8"
                                       "benhavn \x93K\x94 \x80"),
                                Record("City: K\xC3\xB8"
                                       "benhavn \xE2\x80\x9CK\xE2\x80\x9D \xE2\x82\xAC")},
                    CharsetCase{{"Utf8KeptAsItIs"},
                                "example.dk",
                                "dk.whois-servers.net",
                                Record("City: K\xC3\xB8"
                                       "benhavn K"),
                                Record("City: K\xC3\xB8"
                                       "benhavn K")}),
    test::CaseName());

const std::string kNominetLimit =
    "\r\n    The WHOIS query quota for 192.0.2.1 has been exceeded\r\n"
    "    and will be replenished in 50 seconds.\r\n\r\n";

// A registry that limits queries, with no RDAP to turn to: its text, and a line saying it
// limits, with the wait it stated.
TEST_F(LookupTest, LimitedRegistryIsSaidToLimitNotShownAsARecord)
{
    resolver.Add("uk.whois-servers.net", kRegistryAddress);
    Registry({Answer(kNominetLimit)});
    boxes.query = "example.co.uk";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, kNominetLimit + Line("uk.whois-servers.net",
                                                 "服务器限制查询次数，暂不回答（50 秒后再试）"));
    const LookupOutcome& outcome = observer.finished.back();
    EXPECT_EQ(outcome.ending, LookupEnding::Limited);
    ASSERT_TRUE(outcome.note);
    EXPECT_EQ(outcome.note->wait, std::chrono::seconds{50});
    EXPECT_EQ(outcome.answer, kNominetLimit);
}

// A limited answer names no referral, however it reads.
TEST_F(LookupTest, LimitedAnswerIsNeverFollowed)
{
    Registry({Answer("You have exceeded your quota of queries.\r\nWhois Server: " +
                     std::string(kRegistrar) + "\r\n")});
    LoopbackWhoisServer& registrar = Server(kRegistrarAddress, {Answer(AnswerOf(300))});
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    loop.RunFor(100ms);
    EXPECT_EQ(registrar.ConnectionCount(), 0u);
    EXPECT_EQ(observer.finished.back().ending, LookupEnding::Limited);
}

// A registrar that limits queries leaves the registry's record on display, with a line
// saying why no more came.
TEST_F(LookupTest, LimitedRegistrarKeepsTheRegistrysRecord)
{
    const std::string record = AnswerOf(400, kRegistrar);
    Registry({Answer(record)});
    Server(kRegistrarAddress, {Answer(ReadSample("whois.markmonitor.com__UNKNOWN_throttled.txt"))});
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, record + Line(kRegistrar, "服务器限制查询次数，暂不回答"));
    EXPECT_EQ(boxes.server, kRegistry);
    EXPECT_EQ(observer.finished.back().ending, LookupEnding::Answered);
    EXPECT_EQ(observer.finished.back().answer, record);
}

TEST_F(LookupTest, RegistrysNoMatchEndsTheLookupAsNoMatch)
{
    const std::string answer = ReadSample("whois.verisign-grs.com__zx5v7d4v2k50l3pq.com.txt");
    Registry({Answer(answer)});
    boxes.query = "zx5v7d4v2k50l3pq.com";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, answer);
    EXPECT_EQ(observer.finished.back().ending, LookupEnding::NoMatch);
}

} // namespace
} // namespace whois
