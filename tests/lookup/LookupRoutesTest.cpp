// Routes beyond the directory's server: IANA when it cannot be used, the servers IANA
// names, the address registries' referrals, and what the boxes show when nothing answers.
#include "LookupFixture.h"

#include "encoding/DecodeResponse.h"
#include "support/CaseName.h"
#include "support/FullBacklogListener.h"

#include <fstream>
#include <iterator>

namespace whois {
namespace {

// Fixed server names and loopback addresses for the servers these tests script. Each test maps a
// name to its address with resolver.Add before serving scripted answers there.
constexpr char kNicXyz[] = "whois.nic.xyz";
constexpr char kNicXyzAddress[] = "127.0.0.5";
constexpr char kArin[] = "whois.arin.net";
constexpr char kArinAddress[] = "127.0.0.6";
constexpr char kLacnic[] = "whois.lacnic.net";
constexpr char kLacnicAddress[] = "127.0.0.7";
// Used by the Refused failure case below, where the connection attempt must be turned away.
constexpr char kNobodyAddress[] = "127.0.0.9"; // no server listens there

// Reads a recorded answer from WHOIS_SAMPLES_DIR in binary mode, so line endings reach the test
// byte for byte. A missing file gives an empty string rather than an error, which is why the ARIN
// test asserts its sample is non-empty.
std::string ReadSample(const std::string& name)
{
    std::ifstream file(std::string(WHOIS_SAMPLES_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class LookupRoutesTest : public LookupTest {};

TEST_F(LookupRoutesTest, TldMissingFromTheDirectoryIsFoundThroughIanaAndRemembered)
{
    const std::string record = AnswerOf(300);
    LoopbackWhoisServer& iana = Registry(
        {Answer("% IANA WHOIS server\n\ndomain:       XYZ\nrefer:        whois.nic.xyz\n")},
        kIanaAddress);
    // IANA's refer: line names whois.nic.xyz, and the resolver stub reaches that name only through
    // this entry.
    resolver.Add(kNicXyz, kNicXyzAddress);
    LoopbackWhoisServer& nic = Server(kNicXyzAddress, {Answer(record)});
    boxes.query = "https://shop.example.xyz/cart";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, record);
    EXPECT_EQ(boxes.server, kNicXyz);
    // The query is a URL, yet IANA and the xyz server both receive only "example.xyz", so the
    // lookup reduces it to the domain before asking anyone.
    EXPECT_EQ(iana.Received(0), "example.xyz\r\n");
    EXPECT_EQ(nic.Received(0), "example.xyz\r\n");
    EXPECT_EQ(boxes.resultWrites, 1) << "IANA's answer is a signpost, never shown";
    // After a successful referral the route is stored for the TLD alone, keyed by "xyz", as a
    // port-43 server name.
    EXPECT_EQ(routes.RouteFor("xyz"),
              (RememberedRoute{RememberedRoute::Kind::Port43, std::string(kNicXyz)}));

    // The next lookup for the TLD goes straight to the server that answered.
    boxes.query = "other.xyz";
    lookup->RunQuery();
    ASSERT_TRUE(Finished(2));
    EXPECT_EQ(observer.asked.back(), kNicXyz);
    // IANA still has only one connection: the second lookup skipped it.
    EXPECT_EQ(iana.ConnectionCount(), 1u);
    EXPECT_EQ(nic.Received(1), "other.xyz\r\n");
    // The directory alias xyz.whois-servers.net was resolved once across both lookups, so the
    // remembered route also bypasses the directory name.
    EXPECT_EQ(std::count(resolver.Asked().begin(), resolver.Asked().end(),
                         std::string("xyz.whois-servers.net")),
              1);

    // A remembered server that fails is forgotten, and IANA is asked again.
    servers.clear();
    // The refused connection at whois.nic.xyz clears the remembered route and sends the lookup
    // back through IANA, raising its connection count to 2. The box shows the refusal line for the
    // xyz server, and the lookup ends as Failed.
    lookup->RunQuery();
    ASSERT_TRUE(Finished(3));
    EXPECT_EQ(routes.RouteFor("xyz"), std::nullopt);
    EXPECT_EQ(iana.ConnectionCount(), 2u);
    EXPECT_EQ(boxes.result, Line(kNicXyz, "连接被拒绝"));
    EXPECT_EQ(observer.finished.back().ending, LookupEnding::Failed);
}

TEST_F(LookupRoutesTest, IpAddressGoesThroughIanaToArinAndOnToLacnic)
{
    // ARIN's recorded answer for 170/8 must send the lookup on to LACNIC, since the final box
    // shows LACNIC's answer and names LACNIC as the server.
    const std::string arinAnswer = ReadSample("whois.arin.net__170.txt");
    const std::string lacnicAnswer = ReadSample("whois.lacnic.net__170.txt");
    ASSERT_FALSE(arinAnswer.empty());
    LoopbackWhoisServer& iana =
        Registry({Answer("% IANA WHOIS server\n\ninetnum:      170.0.0.0 - 170.255.255.255\n"
                         "refer:        whois.arin.net\n\nwhois:        whois.arin.net\n")},
                 kIanaAddress);
    resolver.Add(kArin, kArinAddress);
    resolver.Add(kLacnic, kLacnicAddress);
    LoopbackWhoisServer& arin = Server(kArinAddress, {Answer(arinAnswer)});
    LoopbackWhoisServer& lacnic = Server(kLacnicAddress, {Answer(lacnicAnswer)});
    boxes.query = "170.0.0.1";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, lacnicAnswer);
    EXPECT_EQ(boxes.server, kLacnic);
    // IANA and LACNIC receive the bare address while ARIN gets its "n + " prefix, so the request
    // is rebuilt for each server it goes to.
    EXPECT_EQ(iana.Received(0), "170.0.0.1\r\n");
    EXPECT_EQ(arin.Received(0), "n + 170.0.0.1\r\n") << "ARIN's syntax for a network";
    EXPECT_EQ(lacnic.Received(0), "170.0.0.1\r\n");
    EXPECT_EQ(routes.RouteFor("1"), std::nullopt) << "only top-level domains are remembered";
}

TEST_F(LookupRoutesTest, RwhoisReferralIsNotFollowed)
{
    const std::string arinAnswer = ReadSample("whois.arin.net__174.txt");
    // IANA's answer here is only a refer: line, which is enough to route to ARIN.
    Registry({Answer("refer:        whois.arin.net\n")}, kIanaAddress);
    resolver.Add(kArin, kArinAddress);
    Server(kArinAddress, {Answer(arinAnswer)});
    boxes.query = "174.0.0.1";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    // ARIN's answer is shown unchanged, and observer.asked holds exactly two servers, so no
    // further server is contacted.
    EXPECT_EQ(boxes.result, arinAnswer);
    EXPECT_EQ(boxes.server, kArin);
    EXPECT_EQ(observer.asked, (std::vector<std::string>{kIana, kArin})) << "IANA, then ARIN";
}

TEST_F(LookupRoutesTest, AsNumberIsSentInCapitalsToIanaAndTheRegistryItNames)
{
    const std::string lacnicAnswer = ReadSample("whois.lacnic.net__170.txt");
    LoopbackWhoisServer& iana =
        Registry({Answer(ReadSample("whois.iana.org__AS264957.txt"))}, kIanaAddress);
    resolver.Add(kLacnic, kLacnicAddress);
    LoopbackWhoisServer& lacnic = Server(kLacnicAddress, {Answer(lacnicAnswer)});
    boxes.query = "as264957";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    // The lowercase "as264957" reaches both IANA and LACNIC in capitals. Besides these requests,
    // only the result is checked, so the LACNIC sample for 170 serves as its answer.
    EXPECT_EQ(iana.Received(0), "AS264957\r\n");
    EXPECT_EQ(lacnic.Received(0), "AS264957\r\n");
    EXPECT_EQ(boxes.result, lacnicAnswer);
}

TEST_F(LookupRoutesTest, QueryForATldShowsIanasRecord)
{
    const std::string record = ReadSample("whois.iana.org__kr.txt");
    Registry({Answer(record)}, kIanaAddress);
    boxes.query = ".KR";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    // A query for the bare TLD ".KR" is answered by IANA itself. Its record is shown with IANA as
    // the server and the ending Answered, rather than being used as a signpost as in the xyz test.
    EXPECT_EQ(boxes.result, record);
    EXPECT_EQ(boxes.server, kIana);
    EXPECT_EQ(observer.finished.back().ending, LookupEnding::Answered);
}

// IANA is the registry of .int and .arpa: its answer for such a domain is the record.
struct IanaRecordCase : test::NamedCase {
    // What the user typed into the query box.
    const char* typed;
    // IANA's scripted answer, which the result box must show verbatim.
    const char* answer;
};

class IanaOwnRecordTest : public LookupTest, public testing::WithParamInterface<IanaRecordCase> {};

TEST_P(IanaOwnRecordTest, IanasAnswerIsTheRecord)
{
    const std::string answer = GetParam().answer;
    Registry({Answer(answer)}, kIanaAddress);
    boxes.query = GetParam().typed;
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, answer);
    EXPECT_EQ(boxes.server, kIana);
    EXPECT_EQ(observer.finished.back().ending, LookupEnding::Answered);
}

// The second case answers with a whois: line naming IANA's own server, and the test still expects
// that answer shown as final with IANA as the server.
INSTANTIATE_TEST_SUITE_P(
    Cases, IanaOwnRecordTest,
    testing::Values(
        IanaRecordCase{{"TheQueriedDomainsRecord"},
                       "who.int",
                       "% IANA WHOIS server\n\ndomain:       WHO.INT\n\norganisation: World "
                       "Health Organization (WHO)\ncreated:      1998-06-05\n"},
        IanaRecordCase{{"NamesIanasOwnServer"},
                       "in-addr.arpa",
                       "% IANA WHOIS server\n\ndomain:       IN-ADDR.ARPA\n\nwhois:        "
                       "whois.iana.org\n"}),
    test::CaseName());

// IANA names no whois server for .eh, and RDAP has no service for it either: IANA's record
// for the TLD is what there is, after a line that says so.
TEST_F(LookupRoutesTest, TldWithNoServiceShowsIanasRecordForIt)
{
    const std::string record = ReadSample("whois.iana.org__eh.txt");
    Registry({Answer(record)}, kIanaAddress);
    boxes.query = "example.eh";
    // Leftover text from an earlier query must be replaced, not appended to, since the result is
    // compared whole.
    boxes.result = "the answer of an earlier query";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result,
              ".eh 没有 whois 服务器，也没有 RDAP 服务；以下是 IANA 对它的记录：\n" + record);
    EXPECT_EQ(boxes.server, kIana);
    const LookupOutcome& outcome = observer.finished.back();
    EXPECT_EQ(outcome.ending, LookupEnding::NoService);
    EXPECT_EQ(outcome.answer, record);
    // The resolver has no entry for eh.whois-servers.net, hence NameNotFound first. IANA's record
    // naming no server adds NoServerNamed, in the order the routes were tried.
    EXPECT_EQ(outcome.failures,
              (std::vector<ServerFailure>{{"eh.whois-servers.net", FailureReason::NameNotFound},
                                          {kIana, FailureReason::NoServerNamed}}));
}

// Each way the directory's server can fail, with IANA's server failing after it.
struct FailureCase : test::NamedCase {
    const char* directoryAddress; // empty: the name does not resolve
    // The registry's scripted connection; absent when no scripted server should answer at the
    // directory address.
    std::optional<ConnectionScript> script;
    // Expected text after the directory server's name in its failure line.
    const char* reason;
};

class RouteFailureTest : public LookupTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(RouteFailureTest, EveryServerTriedIsNamedWithItsReason)
{
    const FailureCase& c = GetParam();
    // With no script, the registry is placed at kThirdAddress, away from any directory address a
    // case uses, so its single answer is never read.
    if (c.script) {
        Registry({*c.script});
    } else {
        Registry({Answer("unused")}, kThirdAddress);
    }
    // A fresh resolver knows no names, so kIana never resolves and IANA's line always carries the
    // not-found reason. Only the directory name is added back, and only when the case gives it an
    // address.
    resolver = test::MapResolver();
    if (*c.directoryAddress != '\0') {
        resolver.Add(kRegistry, c.directoryAddress);
    }
    boxes.result = "the answer of an earlier query";
    // ShortBounds uses the 300 ms silence bound noted below, which keeps the Silent case short.
    Start(ShortBounds());

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, Line(kRegistry, c.reason) + Line(kIana, "找不到该服务器名称"));
    EXPECT_EQ(boxes.server, kIana) << "the last server tried";
}

// A script with no segments whose ending is a close, so the server ends the connection without
// sending any answer.
ConnectionScript ClosedAtOnce()
{
    ConnectionScript script;
    script.ending = Ending::Close;
    return script;
}

// The same empty script, ending with a reset instead of a close.
ConnectionScript ResetAtOnce()
{
    ConnectionScript script;
    script.ending = Ending::Reset;
    return script;
}

// Five cases: an unresolvable name, a refusal at an address with no listener, and a close, a
// reset, and silence from the scripted registry.
INSTANTIATE_TEST_SUITE_P(
    Cases, RouteFailureTest,
    testing::Values(
        FailureCase{{"NameNotFound"}, "", std::nullopt, "找不到该服务器名称"},
        FailureCase{{"Refused"}, kNobodyAddress, std::nullopt, "连接被拒绝"},
        FailureCase{
            {"ClosedWithoutAnswer"}, kRegistryAddress, ClosedAtOnce(), "服务器未作回答即关闭连接"},
        FailureCase{
            {"ResetWithoutAnswer"}, kRegistryAddress, ResetAtOnce(), "连接被重置，服务器未作回答"},
        FailureCase{{"SilentWithoutAnswer"}, kRegistryAddress, test::Silent(), "服务器没有回答"}),
    test::CaseName());

TEST_F(LookupRoutesTest, ConnectionThatNeverCompletesIsReportedAsATimeout)
{
    // A listener whose accept queue is full leaves connection attempts hanging, so the connect
    // bound, not a refusal, ends the attempt.
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "the kernel did not let the listener's queue fill";
    }
    port = hanging.Port();
    resolver = test::MapResolver();
    resolver.Add(kRegistry, "127.0.0.1");
    Start(ShortBounds());

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result,
              Line(kRegistry, "2 秒内未能连接（127.0.0.1）") + Line(kIana, "找不到该服务器名称"));
}

// The directory's alias and the server IANA names share an address that drops connection
// attempts: the lookup waits for it once, not once per name.
TEST_F(LookupRoutesTest, AddressThatGaveNoConnectionIsNotWaitedForTwice)
{
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "the kernel did not let the listener's queue fill";
    }
    port = hanging.Port();
    resolver = test::MapResolver();
    resolver.Add(kRegistry, "127.0.0.1");
    resolver.Add(kIana, kIanaAddress);
    resolver.Add("whois.nic.example", "127.0.0.1");
    Server(kIanaAddress, {Answer("refer:        whois.nic.example\n")});
    Start(ShortBounds());

    const auto start = std::chrono::steady_clock::now();
    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    const auto took = std::chrono::steady_clock::now() - start;
    // The lookup took at least one connect bound and less than one bound plus 1.5 s; a second wait
    // would have added another full bound.
    EXPECT_GE(took, kConnectBound);
    EXPECT_LT(took, kConnectBound + 1500ms) << "the shared address was waited for once";
    EXPECT_EQ(boxes.result,
              Line(kRegistry, "2 秒内未能连接（127.0.0.1）") +
                  Line("whois.nic.example", "本次查询中已在2 秒内未能连接，不再重试"));
    const auto tried =
        std::count_if(observer.attempts.begin(), observer.attempts.end(),
                      [](const auto& attempt) { return attempt.second == "127.0.0.1"; });
    EXPECT_EQ(tried, 1);
}

TEST_F(LookupRoutesTest, FailedQueryNeverLeavesTheEarlierAnswerOnDisplay)
{
    const std::string answer = AnswerOf(300);
    Registry({Answer(answer)});
    Start();
    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    ASSERT_EQ(boxes.result, answer);

    // The first lookup succeeded. An empty resolver now makes both the org directory alias and
    // IANA fail to resolve, and the box must hold only those two failure lines, never the earlier
    // answer.
    resolver = test::MapResolver();
    boxes.query = "example.org";
    lookup->RunQuery();
    ASSERT_TRUE(Finished(2));
    EXPECT_EQ(boxes.result, Line("org.whois-servers.net", "找不到该服务器名称") +
                                Line(kIana, "找不到该服务器名称"));
    EXPECT_EQ(boxes.server, kIana);
}

TEST_F(LookupRoutesTest, AnswerCutShortEndsWithALineAfterItsReferralIsFollowed)
{
    // The registry's answer names the registrar and the connection stays open, so only the silence
    // bound ends that answer.
    ConnectionScript keptOpen = Answer(AnswerOf(300, kRegistrar));
    keptOpen.ending = Ending::KeepOpen;
    Registry({keptOpen});
    LoopbackWhoisServer& registrar = Server(kRegistrarAddress, {HeldAnswer(AnswerOf(200))});
    Start(ShortBounds());

    lookup->RunQuery();
    ASSERT_TRUE(WaitFor([&] { return registrar.Connection(0).requestLineSeen; }));
    // While the registrar holds its answer, the box already shows the registry's answer plus a
    // note that 300 ms passed with no new data. Once the registrar is released, its answer
    // replaces all of it.
    EXPECT_EQ(boxes.result,
              AnswerOf(300, kRegistrar) + "（服务器 300 毫秒无新数据，回答可能不完整）\n");
    registrar.Release();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, AnswerOf(200));
}

// The registrar's name is looked up as soon as the registry's answer names it, before the
// rest of that answer is in; only the whole answer decides the follow-up.
TEST_F(LookupRoutesTest, ReferralNameIsLookedUpWhileTheAnswerArrives)
{
    ConnectionScript pieces;
    // The answer arrives in two segments, and the first one already names the registrar.
    pieces.segments = {Segment{AnswerOf(300, kRegistrar)}, Segment{"more\r\n", 0ms, true}};
    LoopbackWhoisServer& server = Registry({pieces});
    Server(kRegistrarAddress, {Answer(AnswerOf(200))});
    Start();

    lookup->RunQuery();
    // The first server's name is looked up as its request is made; the registrar's as soon as
    // the registry's answer names it, before that answer has ended.
    ASSERT_TRUE(WaitFor([&] { return resolver.Prefetched().size() == 2; }));
    EXPECT_EQ(resolver.Prefetched(),
              std::vector<std::string>({"com.whois-servers.net", kRegistrar}));
    // Nothing is written to the result box while the registry's answer is still open.
    EXPECT_EQ(boxes.resultWrites, 0);
    server.Release();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, AnswerOf(200));
}

// Each piece of an answer restarts the silence bound, however many pieces came before.
TEST_F(LookupRoutesTest, PiecesCloserThanTheSilenceBoundKeepTheAnswerOpen)
{
    ConnectionScript slow;
    std::string whole;
    // Six pieces 200 ms apart: each gap is under the 300 ms silence bound, so only the server's
    // close ends the answer, and AnswerEnd::Closed is expected.
    for (int i = 0; i < 6; ++i) {
        const std::string piece = "piece " + std::to_string(i) + "\n";
        slow.segments.push_back(Segment{piece, 200ms});
        whole += piece;
    }
    Registry({slow});
    Start(ShortBounds()); // 300 ms of silence ends an answer; this one takes 1.2 s in all

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(boxes.result, whole);
    EXPECT_EQ(observer.finished.back().end, AnswerEnd::Closed);
}

TEST_F(LookupRoutesTest, TricklingAnswerEndsAtTheDeadline)
{
    ConnectionScript trickle;
    // Forty one-byte pieces 50 ms apart would take 2 s in all; the 400 ms deadline cuts them off.
    for (int i = 0; i < 40; ++i) {
        trickle.segments.push_back(Segment{"x", 50ms});
    }
    Registry({trickle});
    Lookup::Limits limits;
    limits.deadline = 400ms;
    Start(limits);

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    const std::string note = "（回答超过 400 毫秒，其后部分未显示）";
    ASSERT_TRUE(boxes.result.ends_with("\n" + note + "\n")) << boxes.result;
    // The full answer would be 40 bytes plus the note and its two newlines. A strictly smaller
    // size shows that at least one piece was dropped.
    EXPECT_LT(boxes.result.size(), 40 + note.size() + 2);
    EXPECT_EQ(observer.finished.back().end, AnswerEnd::Deadline);
}

TEST_F(LookupRoutesTest, FollowUpSendsTheRequestOfTheQueryThatStartedTheLookup)
{
    Registry({HeldAnswer(AnswerOf(300, kRegistrar))});
    LoopbackWhoisServer& registrar = Server(kRegistrarAddress, {Answer(AnswerOf(200))});
    Start();

    lookup->RunQuery();
    // The query box changes after the registry has received its request, yet the registrar still
    // receives example.com, the query that started the lookup.
    ASSERT_TRUE(WaitFor([&] { return registry->Connection(0).requestLineSeen; }));
    boxes.query = "other-site.org";
    registry->Release();
    ASSERT_TRUE(Finished());
    EXPECT_EQ(registrar.Received(0), "example.com\r\n");
}

TEST_F(LookupRoutesTest, RequestKeepsLettersCodePage936Lacks)
{
    resolver.Add("de.whois-servers.net", kRegistryAddress);
    Registry({Answer(AnswerOf(200))});
    boxes.query = "k?ln.de";
    boxes.queryUtf8 = "köln.de";
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    // The box's query has a '?' where the code page lacks the letter, so the request is built from
    // the UTF-8 copy, encoded to an ACE label, and prefixed with "-T dn,ace" for .de.
    EXPECT_EQ(registry->Received(0), "-T dn,ace xn--kln-sna.de\r\n") << "DENIC's whole record";
}

TEST_F(LookupRoutesTest, SpacesOnlyQueryDoesNothingAtAll)
{
    Registry({Answer(AnswerOf(200))});
    // ASCII spaces mixed with a two-byte sequence that the test, by its name, treats as a space.
    // No lookup starts, nothing connects, and the earlier result stays.
    boxes.query = "  \xA1\xA1 ";
    boxes.result = "shown before";
    Start();

    lookup->RunQuery();
    // There is no finish event to wait for here, so the loop runs for 100 ms to give any start a
    // chance to appear.
    loop.RunFor(100ms);
    EXPECT_EQ(observer.started, 0);
    EXPECT_EQ(boxes.result, "shown before");
    EXPECT_EQ(registry->ConnectionCount(), 0u);
}

TEST_F(LookupRoutesTest, AbandonedLookupIsNeverReportedFinished)
{
    // Two scripted connections: the first holds its answer, the second answers at once.
    Registry({HeldAnswer(AnswerOf(300)), Answer(AnswerOf(200))});
    Start();

    lookup->RunQuery();
    ASSERT_TRUE(WaitFor([&] { return registry->Connection(0).requestLineSeen; }));
    // A second RunQuery is issued while the first is still open. Both lookups count as started,
    // but only the second finishes, and releasing the held answer afterwards must neither report
    // the first finished nor overwrite the box.
    lookup->RunQuery();
    ASSERT_TRUE(Finished());
    registry->Release();
    loop.RunFor(100ms);
    EXPECT_EQ(observer.started, 2);
    EXPECT_EQ(observer.finished.size(), 1u);
    EXPECT_EQ(boxes.result, AnswerOf(200));
}

} // namespace
} // namespace whois
