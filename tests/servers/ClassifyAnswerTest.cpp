// Every recorded answer gets the verdict a reader gives it: records are records, answers for
// names nobody holds are no-match, and throttled answers are limited with the wait they
// state. Records whose other lines hold a verdict's words stay records.
#include "servers/ClassifyAnswer.h"
#include "servers/ServerTable.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace whois {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

// Runs ClassifyAnswer over every recorded answer under WHOIS_SAMPLES_DIR and over answers written
// for the cases, comparing both verdict and wait. Samples lists the .txt files of the folder and
// its forms/ subfolder, and NotRecords names those expected to be no-match or limited, so every
// other file is expected to be a record. Each sample's server comes from the part of its file name
// before "__" through FactsForServer. The sample is then decoded with AnswerToUtf8 using that
// server's charset and classified. The written cases and the three-argument ClassifyAnswer check
// the line rules and which text lists are consulted; kRecord, kNoMatch and kLimited carry no wait.
const AnswerVerdict kRecord{Verdict::Answered, std::nullopt};
const AnswerVerdict kNoMatch{Verdict::NoMatch, std::nullopt};
const AnswerVerdict kLimited{Verdict::Limited, std::nullopt};

// Verdict for a limited answer that states its wait.
AnswerVerdict LimitedFor(seconds wait)
{
    return AnswerVerdict{Verdict::Limited, wait};
}

// The recorded answers that are no record; every other one is.
const std::map<std::string, AnswerVerdict>& NotRecords()
{
    // A function-local static built on the first call and returned by reference, so both tests
    // that read it share one map. Keys are paths under the samples folder, with "forms/" for the
    // subfolder, in the same form as SampleCase::file. Only two entries carry a wait, 13 and
    // 7777777 seconds; the other limited answers are expected with no wait.
    static const std::map<std::string, AnswerVerdict> verdicts{
        {"whois.cnnic.cn__zx5v7d4v2k50l3pq.cn.txt", kNoMatch},
        {"whois.denic.de__zx5v7d4v2k50l3pq.de.txt", kNoMatch},
        {"whois.nic.uk__zx5v7d4v2k50l3pq.co.uk.txt", kNoMatch},
        {"whois.tucows.com__u34jedzcq.com.txt", kNoMatch},
        {"whois.verisign-grs.com__zx5v7d4v2k50l3pq.com.txt", kNoMatch},
        {"whois.denic.de__UNKNOWN_throttled.txt", kLimited},
        {"whois.domain-registry.nl__UNKNOWN_throttled.txt", kLimited},
        {"whois.markmonitor.com__UNKNOWN_throttled.txt", kLimited},
        {"whois.pir.org__UNKNOWN_throttled.txt", kLimited},
        {"forms/coza-whois.registry.net.za__co.za__response_throttled.txt",
         LimitedFor(seconds(13))},
        {"forms/kero.yachay.pe__pe__response_throttled.txt", kLimited},
        {"forms/whois.dns.pl__pl__response_throttled.txt", kLimited},
        {"forms/whois.domain-registry.nl__nl__response_throttled.txt", kLimited},
        {"forms/whois.domain-registry.nl__nl__response_throttled_daily.txt", kLimited},
        {"forms/whois.eu__eu__response_throttled.txt", LimitedFor(seconds(7777777))},
        {"forms/whois.nic.cz__cz__response_throttled.txt", kLimited},
        {"forms/whois.nic.fr__fr__response_throttled.txt", kLimited},
        {"forms/whois.nic.fr__tf__response_throttled.txt", kLimited},
        {"forms/whois.nic.fr__yt__response_throttled.txt", kLimited},
        {"forms/whois.nic.pm__pm__response_throttled.txt", kLimited},
        {"forms/whois.nic.re__re__response_throttled.txt", kLimited},
        {"forms/whois.nic.wf__wf__response_throttled.txt", kLimited},
        {"forms/whois.pir.org__org__response_throttled.txt", kLimited},
        {"forms/whois.srs.net.nz__nz__response_throttled.txt", kLimited},
    };
    return verdicts;
}

struct SampleCase : test::NamedCase {
    std::string file; // under the samples folder
    // The file with every non-alphanumeric byte replaced by '_', because gtest accepts only
    // letters, digits and '_' in parameter names.
    std::string caseName;
};

std::vector<SampleCase> Samples()
{
    std::vector<SampleCase> samples;
    // The empty folder lists the samples folder itself. directory_iterator does not recurse, so
    // files under forms/ are found only on the second pass, and the forms directory entry is
    // dropped by the extension check. If either folder is missing, the iterator throws while the
    // cases are being listed.
    for (const std::string folder : {"", "forms/"}) {
        for (const auto& entry : fs::directory_iterator(fs::path(WHOIS_SAMPLES_DIR) / folder)) {
            if (entry.path().extension() != ".txt") {
                continue;
            }
            // The base takes nullptr because this suite names its rows through its own lambda from
            // caseName, not through test::CaseName(). The folder prefix keeps the file key in the
            // same form as NotRecords.
            SampleCase sample{{nullptr}, folder + entry.path().filename().string(), {}};
            sample.caseName = sample.file;
            // For example, "forms/whois.eu__eu__response_throttled.txt" becomes
            // "forms_whois_eu__eu__response_throttled_txt". The cast to unsigned char keeps
            // isalnum defined for bytes above 127.
            std::replace_if(
                sample.caseName.begin(), sample.caseName.end(),
                [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
            samples.push_back(std::move(sample));
        }
    }
    // directory_iterator gives no set order, so sorting by file keeps the list of cases the same
    // from run to run.
    std::sort(samples.begin(), samples.end(),
              [](const SampleCase& a, const SampleCase& b) { return a.file < b.file; });
    return samples;
}

std::string ReadSample(const std::string& file)
{
    // Binary mode hands the recorded bytes, '\r' included, to AnswerToUtf8 unchanged. A file that
    // can't be read yields an empty string, which the caller asserts against.
    std::ifstream in(fs::path(WHOIS_SAMPLES_DIR) / file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class RecordedAnswerTest : public testing::TestWithParam<SampleCase> {};

TEST_P(RecordedAnswerTest, GetsTheVerdictAReaderGives)
{
    const std::string& file = GetParam().file;
    const std::string name = fs::path(file).filename().string();
    // The server key is the file name before "__", for example "whois.nic.fr" from
    // "whois.nic.fr__fr__response_throttled.txt". Without "__", find gives npos and substr keeps
    // the whole name. server is null for a host the table lacks.
    const ServerFacts* server = FactsForServer(name.substr(0, name.find("__")));
    const std::string bytes = ReadSample(file);
    ASSERT_FALSE(bytes.empty());

    const auto listed = NotRecords().find(file);
    // A file not listed in NotRecords is expected to be a record.
    const AnswerVerdict expected = listed == NotRecords().end() ? kRecord : listed->second;
    // Every throttled answer is listed as limited.
    EXPECT_EQ(name.find("throttled") != std::string::npos, expected.verdict == Verdict::Limited);

    // A null server, or a server with no charset, passes nullopt to AnswerToUtf8.
    const std::string text = AnswerToUtf8(bytes, server ? server->charset : std::nullopt);
    const AnswerVerdict verdict = ClassifyAnswer(text, server);
    EXPECT_EQ(verdict.verdict, expected.verdict);
    // The wait is compared on its own, so a wrong wait is reported apart from a wrong verdict.
    EXPECT_EQ(verdict.wait, expected.wait);
}

INSTANTIATE_TEST_SUITE_P(Samples, RecordedAnswerTest, testing::ValuesIn(Samples()),
                         [](const testing::TestParamInfo<SampleCase>& row) {
                             return row.param.caseName;
                         });

// Checks the other direction: a renamed or removed sample would otherwise drop out of NotRecords
// unnoticed and be expected to be a record.
TEST(RecordedAnswerTest, EveryListedAnswerIsThere)
{
    for (const auto& [file, verdict] : NotRecords()) {
        EXPECT_TRUE(fs::exists(fs::path(WHOIS_SAMPLES_DIR) / file)) << file;
    }
}

// Answers written for the case, from a known server (by host or alias) or an unknown one.
struct AnswerCase : test::NamedCase {
    // A host or directory alias looked up through FactsForServer; "whois.example.test" has no row,
    // so those cases use only the texts for any server.
    std::string_view server;
    std::string_view answer;
    AnswerVerdict verdict;
};

class AnswerVerdictTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerVerdictTest, ReadsTheAnswer)
{
    const AnswerCase& c = GetParam();
    EXPECT_EQ(ClassifyAnswer(c.answer, FactsForServer(c.server)), c.verdict);
}

// The cases expect an empty answer to be a record and a verdict text to count only as a whole
// line, even inside "%%" comment lines. Texts after record fields leave a record, and a server's
// own text applies only with that server. When both appear, limited outweighs no-match. Worked
// waits: 50 seconds read across a line break, 24h0m0s is 86400, and a grace period of 2 seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerVerdictTest,
    testing::Values(
        AnswerCase{{"Empty"}, "whois.example.test", "", kRecord},
        AnswerCase{{"NoMatchAfterABanner"},
                   "whois.example.test",
                   "\nWhois Server Version 2.0\n\nDomain names in the .com and .net domains can "
                   "now be registered\nwith many different competing registrars. Go to "
                   "http://www.internic.net\nfor detailed information.\n\n"
                   "No match for \"U34JEDZCQ.COM\".\n>>> Last update of whois database: Wed, 22 "
                   "Jan 2014 22:08:21 UTC <<<\n\nNOTICE: The expiration date displayed in this "
                   "record is the date the\n",
                   kNoMatch},
        AnswerCase{{"NoMatchInAComment"},
                   "whois.nic.fr",
                   "%%\n%% This is the AFNIC Whois server.\n%%\n\n"
                   "%% No entries found in the AFNIC Database.\n\n",
                   kNoMatch},
        AnswerCase{{"NoMatchTextAfterRecordFields"},
                   "whois.example.test",
                   "Domain Name: EXAMPLE.COM\r\nRegistrar: Example Registrar\r\n\r\n"
                   "NOT FOUND\r\n",
                   kRecord},
        AnswerCase{{"LimitTextAfterRecordFields"},
                   "whois.example.test",
                   "Domain Name: EXAMPLE.COM\nRegistrar: Example Registrar\n\n"
                   "WHOIS LIMIT EXCEEDED - SEE WWW.PIR.ORG/WHOIS FOR DETAILS\n",
                   kRecord},
        AnswerCase{{"VerdictWordsInsideALine"},
                   "whois.example.test",
                   "Busy servers answer WHOIS LIMIT EXCEEDED or NOT FOUND.\nDomain: x.test\n",
                   kRecord},
        AnswerCase{{"ServerTextOnALaterLine"},
                   "de.whois-servers.net",
                   "Domain: zx5v7d4v2k50l3pq.de\nStatus: free\n",
                   kNoMatch},
        AnswerCase{{"ServerTextOfAnotherServer"},
                   "whois.example.test",
                   "Domain: zx5v7d4v2k50l3pq.de\nStatus: free\n",
                   kRecord},
        AnswerCase{{"ServerTextIsAWholeLine"},
                   "whois.denic.de",
                   "Domain: example.de\nStatus: freeze\n",
                   kRecord},
        AnswerCase{{"LimitOutweighsNoMatch"},
                   "whois.nic.re",
                   "%% RL Net [##########] - RL IP [..........]\n%%\n%% No entries found in the "
                   "AFNIC Database.\n%% Too many requests...\n",
                   kLimited},
        AnswerCase{{"LimitWithAWaitAcrossLines"},
                   "uk.whois-servers.net",
                   "\r\n    Error for \"google.co.uk\".\r\n\r\n    The WHOIS query quota for "
                   "127.0.0.1 has been exceeded\r\n    and will be replenished in 50 "
                   "seconds.\r\n\r\n    WHOIS lookup made at 20:30:08 08-Jan-2010\r\n",
                   LimitedFor(seconds(50))},
        AnswerCase{{"LimitWithAGoDuration"},
                   "whois.godaddy.com",
                   "Rate limit exceeded. Try again after: 24h0m0s\n",
                   LimitedFor(seconds(86400))},
        AnswerCase{{"LimitWithAGracePeriod"},
                   "be.whois-servers.net",
                   "% .be Whois Server 4.0\n%- By submitting a query you agree\n%-\n"
                   "% WHOIS kine-vanmechelen\n% Excessive querying, grace period of 2 seconds\n",
                   LimitedFor(seconds(2))},
        AnswerCase{{"LimitInLowerCase"},
                   "whois.example.test",
                   "whois limit exceeded - see www.pir.org/whois for details\n",
                   kLimited},
        AnswerCase{{"JapaneseServersNoMatch"},
                   "whois.jprs.jp",
                   "[ JPRS database provides information on network administration. ]\n\n"
                   "No match!!\n\nWith JPRS WHOIS, you can query the following\n",
                   kNoMatch},
        AnswerCase{{"HungarianNoMatch"},
                   "whois.nic.hu",
                   "% Whois server 2.08d serving the hu ccTLD\n\nNincs találat / No match\n",
                   kNoMatch}),
    test::CaseName());

// The overload takes the server's texts and the texts for any server directly. "Nothing here\n"
// matches the any-server text in another letter case and gives no-match. The "# " before "busy"
// and the field line above it still allow limited with 30 seconds. With an empty any-server list,
// the first answer matches nothing and is a record.
TEST(AnswerVerdictTest, TakesTheTextsGiven)
{
    const auto own = AnswerPattern::Parse("busy, wait {seconds}s").pattern;
    const auto any = AnswerPattern::Parse("nothing here").pattern;
    ASSERT_TRUE(own && any);
    const std::vector<AnswerText> serverTexts{{Verdict::Limited, *own}};
    const std::vector<AnswerText> anyTexts{{Verdict::NoMatch, *any}};

    EXPECT_EQ(ClassifyAnswer("Nothing here\n", serverTexts, anyTexts), kNoMatch);
    EXPECT_EQ(ClassifyAnswer("name: x\n# busy, wait 30s\n", serverTexts, anyTexts),
              LimitedFor(seconds(30)));
    EXPECT_EQ(ClassifyAnswer("Nothing here\n", serverTexts, {}), kRecord);
}

} // namespace
} // namespace whois
