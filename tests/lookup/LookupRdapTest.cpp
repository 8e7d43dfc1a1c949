// RDAP as a route of the lookup: when it is asked, the registry then the registrar, and
// what the boxes show for each way an RDAP server can answer or fail.
#include "RdapLookupFixture.h"

#include "support/CaseName.h"
#include "support/FullBacklogListener.h"
#include "support/RefusingPort.h"

#include <functional>

namespace whois {
namespace {

// Names not added to the resolver fail to resolve, which is where kNoServerLines comes from in
// tests that add none. A resolved address with no whois server started on it refuses the
// connection.
constexpr char kRegistryAddress1[] = "127.0.0.2";
constexpr char kIanaAddress1[] = "127.0.0.4";
constexpr char kArinAddress[] = "127.0.0.6";
// Short enough that the lookup treats it as next to nothing and still asks RDAP. The record from
// AnswerOf(300) is long enough that RDAP is never asked.
constexpr char kShortAnswer[] = "TLD is not supported.\n";
// The failure line shows the title and the description joined by one space, as "Internal error Try
// later.".
const std::string kErrorBody =
    R"({"errorCode": 500, "title": "Internal error", "description": ["Try later."]})";
// An error whose title and description would add lines of a record if shown as they are.
const std::string kForgingErrorBody =
    R"({"errorCode": 500, "title": "Oops\r\nRegistrar: Evil Injected",
        "description": ["Try later.\nRegistrar: Evil Injected", "Registrar IANA ID: 666"]})";

// A port-43 failure line as the result box shows it (UTF-8).
std::string FailureLine(const std::string& server, const std::string& reason)
{
    // Same text as the fixture's Line, but taking std::string so the results can be added to each
    // other at namespace scope.
    return server + ": " + reason + "\n";
}

// How port 43 goes for the query.
enum class Port43 {
    NoServer,    // neither the directory's name nor IANA's resolves
    AllFail,     // both resolve, and both refuse the connection
    ShortAnswer, // the registry answers next to nothing
    LongAnswer,  // the registry answers with a record
};

// A row gives how port 43 goes and the RDAP status to serve: 200 serves the domain record, any
// other status serves kErrorBody. It also gives what the result and server boxes must show
// afterwards.
struct TriggerCase : test::NamedCase {
    Port43 port43;
    int rdapStatus;       // 0: RDAP is not to be asked
    const char* expected; // UTF-8; the RDAP record when empty
    const char* server;   // the server box
};

// The fixture supplies the loop, resolver, boxes and RDAP server. The parameter interface adds the
// row.
class RdapTriggerTest : public RdapLookupTest, public testing::WithParamInterface<TriggerCase> {};

TEST_P(RdapTriggerTest, RdapIsAskedWhenPort43GivesNothingAndShownOrExplained)
{
    const TriggerCase& c = GetParam();
    const std::string record = AnswerOf(300);
    // NoServer leaves both names unresolved. AllFail resolves both to addresses where no whois
    // server listens, so each connection is refused. Only the short and long rows start a registry
    // server.
    switch (c.port43) {
    case Port43::NoServer:
        break;
    case Port43::AllFail:
        resolver.Add(kTestRegistry, kRegistryAddress1);
        resolver.Add(kIana, kIanaAddress1);
        break;
    case Port43::ShortAnswer:
    case Port43::LongAnswer:
        resolver.Add(kTestRegistry, kRegistryAddress1);
        Whois(kRegistryAddress1, {Answer(c.port43 == Port43::ShortAnswer ? kShortAnswer : record)});
        break;
    }
    const std::string json = DomainJson(kDomainQuery);
    // The row with status 0 still registers a reply, but the test checks afterwards that no
    // request ever reached it.
    rdap.Serve("/rdap/domain/example.test",
               c.rdapStatus == 200 ? Respond(200, json) : Respond(c.rdapStatus, kErrorBody));
    // A stale result, so a check on the box proves the lookup wrote it rather than left it alone.
    boxes.result = "the answer of an earlier query";
    Start();

    ASSERT_TRUE(Run());
    const std::string url = rdap.Url("/rdap/domain/example.test");
    // Status 0 marks the long-answer row: the port-43 record stands and RDAP gets no request at
    // all.
    if (c.rdapStatus == 0) {
        EXPECT_EQ(boxes.result, record);
        EXPECT_EQ(rdap.RequestCount(), 0u);
        return;
    }
    ASSERT_EQ(rdap.RequestCount(), 1u);
    const test::HttpsRequestRecord request = rdap.Requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/rdap/domain/example.test");
    // Both media types are sent, the RDAP one first. The User-Agent only has to begin with the
    // product name, so its version part is free to change.
    EXPECT_EQ(request.Header("Accept"), "application/rdap+json, application/json");
    EXPECT_TRUE(request.Header("User-Agent").starts_with("whois-desktop/"))
        << request.Header("User-Agent");
    // An empty expected text means RDAP answered. The box then holds the shown record headed by "%
    // RDAP" and its URL, and the outcome keeps the raw JSON.
    if (*c.expected == '\0') {
        EXPECT_EQ(boxes.result, Shown(json, url));
        EXPECT_TRUE(boxes.result.starts_with("% RDAP " + url + "\n")) << boxes.result;
        EXPECT_EQ(Outcome().ending, LookupEnding::Answered);
        EXPECT_EQ(Outcome().protocol, Protocol::Rdap);
        EXPECT_EQ(Outcome().json, json);
    } else {
        EXPECT_EQ(boxes.result, c.expected);
        EXPECT_EQ(Outcome().json, "");
    }
    // The server box names localhost when RDAP answered. Otherwise it keeps the last port-43
    // server tried: IANA's after two failures, the registry's after a short answer.
    EXPECT_EQ(boxes.server, c.server);
}

// What a failing RDAP server says stays on the one line that says why it failed.
constexpr char kRdapServerError[] = "RDAP localhost: HTTP 状态 500：Internal error Try later.\n";
// Both names fail to resolve, the directory's name first and IANA's second, which is the order the
// lines appear in.
const std::string kNoServerLines =
    FailureLine(kTestRegistry, "找不到该服务器名称") + FailureLine(kIana, "找不到该服务器名称");
const std::string kRefusedLines =
    FailureLine(kTestRegistry, "连接被拒绝") + FailureLine(kIana, "连接被拒绝");
// The port-43 lines come first and the RDAP failure line last.
const std::string kNoServerExpected = kNoServerLines + kRdapServerError;
const std::string kRefusedExpected = kRefusedLines + kRdapServerError;
// A short registry answer takes the place of the port-43 failure lines once RDAP fails too.
const std::string kShortExpected = std::string(kShortAnswer) + kRdapServerError;

// Each port-43 outcome is paired with RDAP answering and with RDAP failing. The long answer
// appears only with status 0, since it never leads to RDAP.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdapTriggerTest,
    testing::Values(
        TriggerCase{{"NoPort43Server"}, Port43::NoServer, 200, "", "localhost"},
        TriggerCase{{"EveryPort43ServerFailed"}, Port43::AllFail, 200, "", "localhost"},
        TriggerCase{{"ShortRegistryAnswer"}, Port43::ShortAnswer, 200, "", "localhost"},
        TriggerCase{{"NoPort43ServerAndRdapFails"},
                    Port43::NoServer,
                    500,
                    kNoServerExpected.c_str(),
                    kIana},
        TriggerCase{{"EveryPort43ServerFailedAndRdapFails"},
                    Port43::AllFail,
                    500,
                    kRefusedExpected.c_str(),
                    kIana},
        TriggerCase{{"ShortRegistryAnswerComesBackWhenRdapFails"},
                    Port43::ShortAnswer,
                    500,
                    kShortExpected.c_str(),
                    kTestRegistry},
        TriggerCase{{"RecordOverPort43NeverAsksRdap"}, Port43::LongAnswer, 0, "", kTestRegistry}),
    test::CaseName());

// Verisign's answer for google.com links to MarkMonitor's; both are served here, the link
// pointing at 127.0.0.1 so the two servers' answers can be told apart by their host.
class RegistrarTest : public RdapLookupTest {
  protected:
    void SetUp() override
    {
        RdapLookupTest::SetUp();
        boxes.query = "google.com";
        // The sample writes its URLs with escaped slashes, so the pattern carries \/ exactly as
        // the file does.
        registryJson = ReplaceAll(ReadRdapSample("rdap.verisign.com__domain_google.com.json"),
                                  R"(https:\/\/rdap.markmonitor.com\/)", registrarBase);
        // Setup fails if the sample no longer holds the link; without it the lookup would stop at
        // the registry and every registrar test would lose its meaning.
        ASSERT_NE(registryJson.find(registrarBase), std::string::npos);
        rdap.Serve("/rdap/domain/google.com", Respond(200, registryJson));
    }

    // The registry's record as shown, ending with a line break, for a line to follow it.
    std::string RegistryTextLine() const
    {
        // Shown's text may end without a line break. One is added so that the blank line and the
        // reason line the tests append each start a line of their own.
        std::string text = Shown(registryJson, registryUrl);
        if (!text.ends_with('\n')) {
            text += '\n';
        }
        return text;
    }

    // Same port and server as the registry's URL, only the host differs. Requests to both are
    // counted in rdap.Requests().
    std::string registrarBase = rdap.Url("/", "127.0.0.1");
    // The path the registry's link names, in upper case. RegistrarsAnswerIsShown checks the second
    // request uses it unchanged.
    std::string registrarUrl = registrarBase + "rdap/domain/GOOGLE.COM";
    std::string registryUrl = rdap.Url("/rdap/domain/google.com");
    std::string registryJson;
};

TEST_F(RegistrarTest, RegistrarsAnswerIsShown)
{
    const std::string registrarJson =
        ReadRdapSample("rdap.markmonitor.com__domain_GOOGLE.COM.json");
    rdap.Serve("/rdap/domain/GOOGLE.COM", Respond(200, registrarJson));
    Start();

    ASSERT_TRUE(Run());
    // The registrar's record replaces the registry's entirely, headed by its own URL.
    EXPECT_EQ(boxes.result, Shown(registrarJson, registrarUrl));
    EXPECT_TRUE(boxes.result.starts_with("% RDAP " + registrarUrl + "\n"));
    EXPECT_EQ(boxes.server, "127.0.0.1");
    EXPECT_EQ(Outcome().json, registrarJson);
    EXPECT_EQ(Outcome().server, "127.0.0.1");
    const auto requests = rdap.Requests();
    // Exactly two requests: the registry's path first, then the linked one.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/rdap/domain/google.com");
    EXPECT_EQ(requests[1].target, "/rdap/domain/GOOGLE.COM");
    EXPECT_EQ(requests[1].Header("Accept"), "application/rdap+json, application/json");
}

// A registrar whose answer is no record: the registry's stays, with a line saying why.
struct RegistrarFailureCase : test::NamedCase {
    std::function<HttpsReply()> reply; // nothing: the link leads to a port that refuses
    const char* line;                  // UTF-8, after the registry's answer and a blank line
};

class RegistrarFailureTest : public RegistrarTest,
                             public testing::WithParamInterface<RegistrarFailureCase> {};

TEST_P(RegistrarFailureTest, RegistrysAnswerStaysWithTheReason)
{
    const RegistrarFailureCase& c = GetParam();
    // Made in every row so that PORT in an expected line can be filled in; only the Refused row
    // sends anything to it.
    test::RefusingPort refusingRegistrar;
    if (c.reply) {
        rdap.Serve("/rdap/domain/GOOGLE.COM", c.reply());
    } else {
        // The Refused row serves no registrar path. Instead the registry's record is served again
        // with its link pointing at the refusing port.
        const std::string refusedBase =
            "https://127.0.0.1:" + std::to_string(refusingRegistrar.Port()) + "/";
        registryJson = ReplaceAll(registryJson, registrarBase, refusedBase);
        rdap.Serve("/rdap/domain/google.com", Respond(200, registryJson));
    }
    Start();

    ASSERT_TRUE(Run());
    const std::string expected = RegistryTextLine();
    // Rows without PORT in their line pass through unchanged.
    std::string line = ReplaceAll(c.line, "PORT", std::to_string(refusingRegistrar.Port()));
    // The registry's record, one blank line, then a single RDAP line naming the registrar's host
    // and why it gave no record.
    EXPECT_EQ(boxes.result, expected + "\n" + line);
    EXPECT_EQ(boxes.server, "localhost");
    EXPECT_EQ(Outcome().json, registryJson);
    EXPECT_EQ(Outcome().ending, LookupEnding::Answered);
    ASSERT_TRUE(Outcome().note);
    EXPECT_EQ(Outcome().note->server, "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistrarFailureTest,
    testing::Values(
        RegistrarFailureCase{{"ServerError"},
                             [] { return Respond(500, kErrorBody); },
                             "RDAP 127.0.0.1: HTTP 状态 500：Internal error Try later.\n"},
        RegistrarFailureCase{{"ErrorWordsThatLookLikeFields"},
                             [] {
                                 // On the failure line the title's CR LF pair and the
                                 // description's lone LF each come out as one space, and title and
                                 // description are joined by a space. So none of these words
                                 // starts a line of its own.
                                 return Respond(500,
                                                R"({"title": "Oops\r\nRegistrar: Evil Injected",
                                              "description": ["a\nRegistrant Name: Mallory"]})");
                             },
                             "RDAP 127.0.0.1: HTTP 状态 500：Oops Registrar: Evil Injected a "
                             "Registrant Name: Mallory\n"},
        RegistrarFailureCase{
            {"NotFound"}, [] { return Respond(404); }, "RDAP 127.0.0.1: HTTP 状态 404\n"},
        RegistrarFailureCase{{"WebPageInsteadOfRdap"},
                             [] { return Respond(200, "<html>hello</html>", "text/html"); },
                             "RDAP 127.0.0.1: 回答不是 RDAP 格式\n"},
        RegistrarFailureCase{{"Refused"}, nullptr, "RDAP 127.0.0.1: 连接被拒绝\n"}),
    test::CaseName());

// The \n in the rewritten link is a JSON escape, so the decoded URL holds a real line break.
TEST_F(RegistrarTest, LineBreakInTheLinkCannotAddLines)
{
    // The link keeps escaped slashes like the sample, so it decodes to an https URL whose host
    // contains the line break.
    registryJson = ReplaceAll(registryJson, registrarBase, R"(https:\/\/evil\nRegistrar: Evil\/)");
    rdap.Serve("/rdap/domain/google.com", Respond(200, registryJson));
    Start();

    ASSERT_TRUE(Run());
    const std::string expected = RegistryTextLine();
    // The line break shows as a space inside the host, and the address is rejected before any
    // request. Hence rdap.RequestCount() stays 1, the registry's own request.
    EXPECT_EQ(boxes.result, expected + "\nRDAP evil Registrar: Evil: 地址无效\n");
    EXPECT_EQ(rdap.RequestCount(), 1u);
}

TEST_F(RdapLookupTest, WebPageLinkIsNotFollowed)
{
    const std::string json = ReadRdapSample("rdap.apnic.net__ip_1.1.1.1.json");
    // Guards that the sample still has a "related" link; without one the test would show nothing
    // about links being followed.
    ASSERT_NE(json.find(R"("rel":"related")"), std::string::npos);
    rdap.Serve("/rdap/ip/1.1.1.1", Respond(200, json));
    boxes.query = "1.1.1.1";
    Start();

    ASSERT_TRUE(Run());
    EXPECT_EQ(boxes.result, Shown(json, rdap.Url("/rdap/ip/1.1.1.1")));
    EXPECT_EQ(rdap.RequestCount(), 1u);
    EXPECT_EQ(boxes.server, "localhost");
}

TEST_F(RdapLookupTest, UnicodeNameIsAskedForByItsALabel)
{
    // With queryUtf8 set, ReadQueryBoxUtf8 returns these letters as they are instead of converting
    // query.
    boxes.queryUtf8 = "例子.TEST";
    boxes.query = DecodeResponse(boxes.queryUtf8);
    Start();

    ASSERT_TRUE(Run());
    ASSERT_EQ(rdap.RequestCount(), 1u);
    // The Unicode label is asked for as its A-label and the upper-case TLD in lower case.
    EXPECT_EQ(rdap.Requests()[0].target, "/rdap/domain/xn--fsqu00a.test");
    // Nothing is served at this path, and the test expects the same "No match" record that a 404
    // without a body gives in RdapNotFoundTest. That record names the A-label, not the Unicode
    // letters.
    EXPECT_EQ(boxes.result, "% RDAP " + rdap.Url("/rdap/domain/xn--fsqu00a.test") +
                                "\nNo match for \"xn--fsqu00a.test\".\n");
    EXPECT_EQ(Outcome().ending, LookupEnding::NoMatch);
}

// A relative 301 leads to a 307 with an absolute URL on host 127.0.0.1. The record is headed by
// the final URL, and the server box names the last host reached.
TEST_F(RdapLookupTest, RedirectsAreFollowedAndTheLastServerIsNamed)
{
    const std::string json = DomainJson(kDomainQuery);
    const std::string finalUrl = rdap.Url("/elsewhere/domain/example.test", "127.0.0.1");
    // The Location is relative, so it must resolve against the first URL's scheme, host and port.
    rdap.Serve("/rdap/domain/example.test", RedirectTo("/moved/domain/example.test", 301));
    rdap.Serve("/moved/domain/example.test", RedirectTo(finalUrl, 307));
    rdap.Serve("/elsewhere/domain/example.test", Respond(200, json));
    Start();

    ASSERT_TRUE(Run());
    EXPECT_EQ(boxes.result, Shown(json, finalUrl));
    // Three requests in all, one per hop, with nothing asked twice.
    EXPECT_EQ(boxes.server, "127.0.0.1");
    EXPECT_EQ(rdap.RequestCount(), 3u);
}

struct NotFoundCase : test::NamedCase {
    std::string body;
    const char* lines; // after the first line
};

class RdapNotFoundTest : public RdapLookupTest, public testing::WithParamInterface<NotFoundCase> {};

TEST_P(RdapNotFoundTest, SaysNoMatchWithTheServersWords)
{
    // The same 404 with each body in turn. The box's first line is the "% RDAP" header and the row
    // gives the lines that follow it.
    rdap.Serve("/rdap/domain/example.test", Respond(404, GetParam().body));
    Start();

    ASSERT_TRUE(Run());
    EXPECT_EQ(boxes.result,
              "% RDAP " + rdap.Url("/rdap/domain/example.test") + "\n" + GetParam().lines);
    EXPECT_EQ(boxes.server, "localhost");
    EXPECT_EQ(Outcome().ending, LookupEnding::NoMatch);
    // The outcome keeps the server's body as it came, even for a no-match; it is empty in the
    // first row.
    EXPECT_EQ(Outcome().json, GetParam().body);
}

// In the no-match record the title's CR and LF each become one space, giving the double space
// after "Oops". A line break inside a description starts a new line that again begins with
// "Description: ". Either way no line can stand as a field of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdapNotFoundTest,
    testing::Values(NotFoundCase{{"WithoutBody"}, "", "No match for \"example.test\".\n"},
                    NotFoundCase{{"WithErrorObject"},
                                 R"({"errorCode": 404, "title": "Not Found",
                                     "description": ["The domain is not registered.",
                                                     "Try another."]})",
                                 "No match for \"example.test\".\nTitle: Not Found\n"
                                 "Description: The domain is not registered.\n"
                                 "Description: Try another.\n"},
                    // The registry's own words cannot add fields to its "No match" record.
                    NotFoundCase{{"LineBreaksInTitleAndDescription"},
                                 kForgingErrorBody,
                                 "No match for \"example.test\".\n"
                                 "Title: Oops  Registrar: Evil Injected\n"
                                 "Description: Try later.\n"
                                 "Description: Registrar: Evil Injected\n"
                                 "Description: Registrar IANA ID: 666\n"}),
    test::CaseName());

// A 503 is a failure, not a no-match, so the error words go onto the single RDAP failure line
// after the two unresolved port-43 lines.
TEST_F(RdapLookupTest, RegistrysErrorWordsStayOnTheFailureLine)
{
    rdap.Serve("/rdap/domain/example.test", Respond(503, kForgingErrorBody));
    Start();

    ASSERT_TRUE(Run());
    // Title first, then every description in order, all joined by single spaces with the CR LF
    // pair and the lone LF each folded into one space.
    EXPECT_EQ(boxes.result, kNoServerLines +
                                "RDAP localhost: HTTP 状态 503：Oops Registrar: Evil Injected "
                                "Try later. Registrar: Evil Injected Registrar IANA ID: 666\n");
}

// The first reply is a 429 asking for 1 s and the second the record. The lookup must wait, ask
// exactly once more and show the record.
TEST_F(RdapLookupTest, TooManyRequestsIsAskedAgainOnceAfterTheWait)
{
    const std::string json = DomainJson(kDomainQuery);
    rdap.Serve("/rdap/domain/example.test", {test::TooManyRequests("1"), Respond(200, json)});
    Start();

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run());
    // The bound is 900 ms, under the 1 s asked for. Retrying at once would fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms) << "Retry-After is kept";
    EXPECT_EQ(boxes.result, Shown(json, rdap.Url("/rdap/domain/example.test")));
    EXPECT_EQ(rdap.RequestCount(), 2u);
}

// The server asks for 3600 s on every reply. With longestRetryWait at 300 ms the retry comes well
// within 5 s, and the second 429 ends the lookup.
TEST_F(RdapLookupTest, TooManyRequestsTwiceFailsWithTheReasonAfterABoundedWait)
{
    rdap.Serve("/rdap/domain/example.test", test::TooManyRequests("3600"));
    LookupSession::Options options = Options();
    // Caps the wait the lookup keeps before its one retry, whatever the server asks for.
    options.rdap.longestRetryWait = 300ms;
    Start(std::move(options));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the wait is bounded";
    EXPECT_EQ(rdap.RequestCount(), 2u);
    // The reason still reports the server's own wait: 3600 s is 60 minutes. The ending is Limited,
    // not Failed.
    EXPECT_EQ(boxes.result,
              kNoServerLines + "RDAP localhost: 服务器限制查询次数，暂不回答（60 分钟后再试）\n");
    EXPECT_EQ(Outcome().ending, LookupEnding::Limited);
}

// Waits a server asks for that are longer than any clock can count: the retry still comes
// after the longest wait, never at once.
struct FarRetryCase : test::NamedCase {
    // The Retry-After text for the first 429; each row's value is beyond what the lookup's clocks
    // can count.
    const char* retryAfter;
};

class RdapFarRetryTest : public RdapLookupTest, public testing::WithParamInterface<FarRetryCase> {};

TEST_P(RdapFarRetryTest, IsAskedAgainAfterTheLongestWait)
{
    const std::string json = DomainJson(kDomainQuery);
    // A 429 with the row's value first, then the record on the retry.
    rdap.Serve("/rdap/domain/example.test",
               {test::TooManyRequests(GetParam().retryAfter), Respond(200, json)});
    LookupSession::Options options = Options();
    options.rdap.longestRetryWait = 300ms;
    Start(std::move(options));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run());
    // The 290 ms bound sits just under the 300 ms cap, so a wait that overflowed to zero or below
    // would retry at once and fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 290ms);
    EXPECT_EQ(rdap.RequestCount(), 2u);
    EXPECT_EQ(boxes.result, Shown(json, rdap.Url("/rdap/domain/example.test")));
}

// 9223372036854776 s times 1000 is 9223372036854776000 ms, just past the largest 64-bit integer,
// 9223372036854775807. That row checks the conversion to milliseconds as well as the parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, RdapFarRetryTest,
    testing::Values(FarRetryCase{{"LargestInteger"}, "9223372036854775807"},
                    FarRetryCase{{"SecondsOverflowingMilliseconds"}, "9223372036854776"},
                    FarRetryCase{{"MoreDigitsThanAnyInteger"}, "99999999999999999999999"},
                    FarRetryCase{{"HttpDateInYear9999"}, "Fri, 31 Dec 9999 23:59:59 GMT"}),
    test::CaseName());

// Every way the registry's RDAP server can fail before it answers.
enum class Peer {
    Trusted,       // the test's server, with a certificate for localhost
    UnknownIssuer, // a certificate for localhost from an authority nobody trusts
    OtherName,     // a trusted certificate for another name
    Expired,       // a trusted certificate for localhost, past its end date
    NotYetValid,   // a trusted certificate for localhost, valid from tomorrow
    SelfSigned,    // a certificate for localhost signed by its own key
    Refusing,      // a port nothing listens on
    Hanging,       // a listener whose connections never complete
};

struct TransportCase : test::NamedCase {
    Peer peer;
    // Used only by the Trusted rows; it builds the reply from the test's own server, for example
    // to learn its port.
    std::function<HttpsReply(const LoopbackHttpsServer&)> reply;
    const char* host;   // in the failure line
    const char* reason; // UTF-8
};

class RdapTransportTest : public RdapLookupTest,
                          public testing::WithParamInterface<TransportCase> {};

// The certificate a peer of its own shows; null for the other peers.
const test::ServerCertificate* CertificateOf(Peer peer)
{
    // Returns addresses inside the function-local static, which lives until the program ends.
    TestCertificates& certificates = TestCertificates::Get();
    switch (peer) {
    case Peer::UnknownIssuer:
        return &certificates.unknownIssuer;
    case Peer::OtherName:
        return &certificates.otherName;
    case Peer::Expired:
        return &certificates.expired;
    case Peer::NotYetValid:
        return &certificates.notYetValid;
    case Peer::SelfSigned:
        return &certificates.selfSigned;
    case Peer::Trusted:
    case Peer::Refusing:
    case Peer::Hanging:
        break;
    }
    // The test dereferences this only for the five certificate peers, each of which has a case
    // above.
    return nullptr;
}

TEST_P(RdapTransportTest, FailureLineNamesTheServerAndTheReason)
{
    const TransportCase& c = GetParam();
    // All three are made for every row; each switch arm uses only its own, and the rest stay idle.
    std::unique_ptr<LoopbackHttpsServer> other;
    test::RefusingPort refusingRdap;
    test::FullBacklogListener hanging;
    switch (c.peer) {
    case Peer::Trusted:
        rdap.Serve("/rdap/domain/example.test", c.reply(rdap));
        break;
    case Peer::UnknownIssuer:
    case Peer::OtherName:
    case Peer::Expired:
    case Peer::NotYetValid:
    case Peer::SelfSigned:
        // A second HTTPS server shows the row's certificate and serves a valid record. The lookup
        // must reject the handshake before asking for it.
        other = std::make_unique<LoopbackHttpsServer>(*CertificateOf(c.peer));
        ASSERT_TRUE(other->Listening());
        other->Serve("/rdap/domain/example.test", Respond(200, DomainJson(kDomainQuery)));
        rdapBase = other->Url("/rdap/");
        break;
    case Peer::Refusing:
        rdapBase = "https://127.0.0.1:" + std::to_string(refusingRdap.Port()) + "/rdap/";
        break;
    case Peer::Hanging:
        // Some systems complete or refuse connections to a listener with a full backlog, and the
        // row cannot hang there.
        if (!hanging.Full()) {
            GTEST_SKIP() << "connections to a full listener do not hang here";
        }
        rdapBase = "https://127.0.0.1:" + std::to_string(hanging.Port()) + "/rdap/";
        break;
    }
    LookupSession::Options options = Options();
    // These bounds appear in the expected reasons: 500 ms for the hanging connect, 1500 ms for the
    // slow answer.
    options.rdap.connectTimeout = 500ms;
    options.rdap.totalTimeout = 1500ms;
    Start(std::move(options));

    ASSERT_TRUE(Run());
    // Every peer gives the same shape: the two unresolved port-43 lines, then one RDAP line with
    // the host and the reason.
    EXPECT_EQ(boxes.result, kNoServerLines + "RDAP " + c.host + ": " + c.reason + "\n");
    EXPECT_EQ(Outcome().ending, LookupEnding::Failed);
    EXPECT_EQ(boxes.server, kIana) << "no RDAP answer is shown";
    if (other) {
        // The certificate servers would answer with a record. A count of zero shows the request
        // was never sent.
        EXPECT_EQ(other->RequestCount(), 0u) << "nothing is asked of an unverified server";
    }
}

// A 5 s delay against the 1500 ms total time-out.
HttpsReply Slow(const LoopbackHttpsServer&)
{
    HttpsReply reply = Respond(200, DomainJson(kDomainQuery));
    reply.delay = 5s;
    return reply;
}

// Inserts 4 << 20 = 4194304 bytes of x before the record's last character. The body then exceeds 4
// MiB by the JSON around it, yet stays valid JSON if read whole.
HttpsReply Oversized(const LoopbackHttpsServer&)
{
    std::string json = DomainJson(kDomainQuery);
    json.insert(json.size() - 1, R"(, "remarks": [{"description": [")" +
                                     std::string((std::size_t{4} << 20), 'x') + R"("]}])");
    return Respond(200, json);
}

// The server keeps sending the body after an unterminated string, so the size limit is what ends
// the request; the reason matches the oversized row.
HttpsReply Endless(const LoopbackHttpsServer&)
{
    HttpsReply reply = Respond(200, "{\"objectClassName\": \"domain\", \"remarks\": \"");
    reply.endless = true;
    return reply;
}

HttpsReply ToPlainHttp(const LoopbackHttpsServer& server)
{
    return RedirectTo("http://localhost:" + std::to_string(server.Port()) + "/plain");
}

// Redirects to its own path, so only the redirect limit ends it: the reason names more than 5.
HttpsReply ToItself(const LoopbackHttpsServer&)
{
    return RedirectTo("/rdap/domain/example.test");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RdapTransportTest,
    testing::Values(
        TransportCase{
            {"SlowAnswer"}, Peer::Trusted, Slow, "localhost", "1500 毫秒内未收到完整回答"},
        TransportCase{{"AnswerOver4MiB"}, Peer::Trusted, Oversized, "localhost", "回答超过 4 MiB"},
        TransportCase{{"EndlessAnswer"}, Peer::Trusted, Endless, "localhost", "回答超过 4 MiB"},
        TransportCase{{"RedirectToPlainHttp"},
                      Peer::Trusted,
                      ToPlainHttp,
                      "localhost",
                      "地址不是 https://，未使用（只用 https）"},
        TransportCase{
            {"EndlessRedirects"}, Peer::Trusted, ToItself, "localhost", "重定向超过 5 次"},
        TransportCase{{"UnknownAuthority"},
                      Peer::UnknownIssuer,
                      nullptr,
                      "localhost",
                      "证书无法验证（签发机构不受信任）"},
        TransportCase{{"CertificateForAnotherName"},
                      Peer::OtherName,
                      nullptr,
                      "localhost",
                      "证书不属于该服务器名称"},
        TransportCase{{"ExpiredCertificate"}, Peer::Expired, nullptr, "localhost", "证书已过期"},
        TransportCase{
            {"CertificateNotValidYet"}, Peer::NotYetValid, nullptr, "localhost", "证书尚未生效"},
        TransportCase{{"SelfSignedCertificate"},
                      Peer::SelfSigned,
                      nullptr,
                      "localhost",
                      "证书无法验证（自签名证书）"},
        TransportCase{{"Refused"}, Peer::Refusing, nullptr, "127.0.0.1", "连接被拒绝"},
        TransportCase{
            {"ConnectionHangs"}, Peer::Hanging, nullptr, "127.0.0.1", "500 毫秒内未能连接"}),
    test::CaseName());

// Addresses and AS numbers keep to port 43 while it answers, even briefly.
struct NumberCase : test::NamedCase {
    const char* query;
    // When set, IANA's port-43 server refers the query on, and the referred server answers with a
    // one-line record.
    bool port43Answers;
    const char* target;
    const char* sample;
};

class RdapNumberTest : public RdapLookupTest, public testing::WithParamInterface<NumberCase> {};

// Unlike a domain, an address or AS number keeps to port 43 even for a one-line answer. RDAP is
// asked only when no port-43 server is reachable.
TEST_P(RdapNumberTest, RdapOnlyAfterPort43Failed)
{
    const NumberCase& c = GetParam();
    // One line, far shorter than the record a domain needs, yet still shown as the answer.
    const std::string port43Answer = "NetRange: 1.0.0.0 - 1.255.255.255\n";
    if (c.port43Answers) {
        resolver.Add(kIana, kIanaAddress1);
        resolver.Add("whois.arin.net", kArinAddress);
        // IANA's answer names the next server through its refer: line, and the lookup follows it
        // on the same port.
        Whois(kIanaAddress1, {Answer("refer:        whois.arin.net\n")});
        Whois(kArinAddress, {Answer(port43Answer)});
    }
    const std::string json = ReadRdapSample(c.sample);
    rdap.Serve(c.target, Respond(200, json));
    boxes.query = c.query;
    Start();

    ASSERT_TRUE(Run());
    if (c.port43Answers) {
        EXPECT_EQ(boxes.result, port43Answer);
        EXPECT_EQ(rdap.RequestCount(), 0u);
    } else {
        EXPECT_EQ(boxes.result, Shown(json, rdap.Url(c.target)));
        ASSERT_EQ(rdap.RequestCount(), 1u);
        EXPECT_EQ(rdap.Requests()[0].target, c.target);
    }
}

// The lower-case "as13335" still maps to /rdap/autnum/13335, so the prefix is matched in any
// letter case.
INSTANTIATE_TEST_SUITE_P(Cases, RdapNumberTest,
                         testing::Values(NumberCase{{"IpPort43Answers"},
                                                    "1.1.1.1",
                                                    true,
                                                    "/rdap/ip/1.1.1.1",
                                                    "rdap.apnic.net__ip_1.1.1.1.json"},
                                         NumberCase{{"IpPort43Fails"},
                                                    "1.1.1.1",
                                                    false,
                                                    "/rdap/ip/1.1.1.1",
                                                    "rdap.apnic.net__ip_1.1.1.1.json"},
                                         NumberCase{{"AsPort43Answers"},
                                                    "AS13335",
                                                    true,
                                                    "/rdap/autnum/13335",
                                                    "rdap.arin.net__autnum_13335.json"},
                                         NumberCase{{"AsPort43Fails"},
                                                    "as13335",
                                                    false,
                                                    "/rdap/autnum/13335",
                                                    "rdap.arin.net__autnum_13335.json"}),
                         test::CaseName());

// A registry's port-43 server that never takes the connection: RDAP's record is shown well
// within the bound, and the next lookup of the TLD goes to RDAP at once.
TEST_F(RdapLookupTest, HangingPort43GivesWayToRdapAndRdapIsAskedFirstAfterwards)
{
    // A registry address whose connections never complete, so only the patience bound can end the
    // port-43 attempt.
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "connections to a full listener do not hang here";
    }
    resolver.Add(kTestRegistry, "127.0.0.1");
    const std::string json = DomainJson(kDomainQuery);
    rdap.Serve("/rdap/domain/example.test", Respond(200, json));
    rdap.Serve("/rdap/domain/other.test", Respond(200, DomainJson("other.test")));
    LookupSession::Options options = Options();
    // The whois port is the hanging listener's, and the connect time-out is the client's full one.
    // Any move to RDAP therefore comes from the patience bound, not from a connect failure.
    options.limits.whoisPort = hanging.Port();
    options.connectTimeout = TcpClient::kConnectTimeout;
    Start(std::move(options));

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 5s);
    // The record must arrive under 5 s but not before about 2.9 s have passed, so RDAP is not
    // asked at once.
    EXPECT_GE(took, 2900ms) << "port 43 has its patience first";
    EXPECT_EQ(boxes.result, Shown(json, rdap.Url("/rdap/domain/example.test")));
    EXPECT_EQ(boxes.server, "localhost");
    // A fresh RouteCache reads the file anew, showing the RDAP-first route for the TLD was written
    // to disk.
    EXPECT_EQ(RouteCache(routeFile).RouteFor("test"),
              (RememberedRoute{RememberedRoute::Kind::RdapFirst, {}}));

    // A second name in the same TLD. Observer entries from the first lookup stay, so only the
    // growth is counted.
    boxes.query = "other.test";
    const std::size_t askedBefore = observer.asked.size();
    const auto again = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run());
    EXPECT_LT(std::chrono::steady_clock::now() - again, 2s);
    // Exactly one server asked, the RDAP URL, with no port-43 attempt before it.
    ASSERT_EQ(observer.asked.size(), askedBefore + 1) << "RDAP alone";
    EXPECT_EQ(observer.asked.back(), rdap.Url("/rdap/domain/other.test"));
    EXPECT_EQ(boxes.result, Shown(DomainJson("other.test"), rdap.Url("/rdap/domain/other.test")));
}

TEST_F(RdapLookupTest, ServiceOfferedOverPlainHttpOnlyIsNotUsed)
{
    // The bootstrap data names an http:// server only, as IANA's does for a few TLDs.
    LookupSession::Options options = Options();
    // Starts with no overrides, so the replaced bootstrap data alone decides the server.
    RdapDirectory directory(std::span<const RdapOverride>{});
    directory.Replace(*RdapBootstrap::Parse(
        RdapRegistry::Domain,
        BootstrapJson({{{"test"}, "http://127.0.0.1:" + std::to_string(rdap.Port()) + "/rdap/"}})));
    options.rdapDirectory = std::move(directory);
    Start(std::move(options));

    ASSERT_TRUE(Run());
    // The line names the host and port as the rejected URL gives them.
    EXPECT_EQ(boxes.result, kNoServerLines + "RDAP 127.0.0.1:" + std::to_string(rdap.Port()) +
                                ": 地址不是 https://，未使用（只用 https）\n");
    EXPECT_EQ(rdap.RequestCount(), 0u);
    // No connection at all, not just no request: the scheme is checked before connecting.
    EXPECT_EQ(rdap.ConnectionCount(), 0u);
}

// RDAP races a registry's server that does not connect; its failure leaves the port-43
// attempt running within its own bound, and every failure is explained in the order it came.
TEST_F(RdapLookupTest, HangingPort43AndFailingRdapAreBothExplained)
{
    // The registry's connection hangs while RDAP fails at once, and both must be explained.
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "connections to a full listener do not hang here";
    }
    resolver.Add(kTestRegistry, "127.0.0.1");
    rdap.Serve("/rdap/domain/example.test", Respond(500, kErrorBody));
    LookupSession::Options options = Options();
    options.limits.whoisPort = hanging.Port();
    // After 300 ms RDAP starts alongside the port-43 attempt, whose own connect bound is 1 s.
    options.limits.port43Patience = 300ms;
    options.connectTimeout = 1s;
    Start(std::move(options));

    ASSERT_TRUE(Run());
    // With RDAP failing too, the port-43 route goes on to IANA's server, which is not found.
    EXPECT_EQ(boxes.result, kRdapServerError +
                                FailureLine(kTestRegistry, "1 秒内未能连接（127.0.0.1）") +
                                FailureLine(kIana, "找不到该服务器名称"));
    EXPECT_EQ(Outcome().ending, LookupEnding::Failed);
    // The path shows RDAP taken in place of the registry and IANA tried after it. Each failure
    // line comes in the order its failure came.
    EXPECT_EQ(Outcome().path, (std::vector<RouteStep>{RouteStep::Directory, RouteStep::RdapInstead,
                                                      RouteStep::Iana}));
    // No route is remembered, since RDAP failed as well.
    EXPECT_EQ(RouteCache(routeFile).RouteFor("test"), std::nullopt);
}

// A registry that limits queries gives way to RDAP, which holds the same record.
TEST_F(RdapLookupTest, LimitedRegistryGivesWayToRdap)
{
    // A quota message counts as a limited answer, not as a record.
    resolver.Add(kTestRegistry, kRegistryAddress1);
    // Short and worded as a limit, so the lookup records a Limited failure and moves to RDAP.
    Whois(kRegistryAddress1, {Answer("You have exceeded your quota of queries.\r\n")});
    const std::string json = DomainJson(kDomainQuery);
    rdap.Serve("/rdap/domain/example.test", Respond(200, json));
    Start();

    ASSERT_TRUE(Run());
    EXPECT_EQ(boxes.result, Shown(json, rdap.Url("/rdap/domain/example.test")));
    EXPECT_EQ(Outcome().ending, LookupEnding::Answered);
    // RDAP in place of the directory's server, with no IANA step.
    EXPECT_EQ(Outcome().path,
              (std::vector<RouteStep>{RouteStep::Directory, RouteStep::RdapInstead}));
    ASSERT_EQ(Outcome().failures.size(), 1u);
    // The limited registry stays in the outcome as its only failure, even though the lookup
    // answered.
    EXPECT_EQ(Outcome().failures[0].reason, FailureReason::Limited);
}

// A name that takes longer than the patience bound to resolve is not a slow server: the
// working server's answer is waited for and shown, and RDAP is not raced against it.
TEST_F(RdapLookupTest, SlowNameIsNotTakenForADeadServer)
{
    // The name resolves only after 600 ms, twice the 300 ms patience. The time spent resolving
    // must not count against the server.
    const std::string record = AnswerOf(300);
    resolver.Add(kTestRegistry, kRegistryAddress1);
    // Holds every answer of the resolver for 600 ms on the test's loop.
    resolver.AnswerLater(loop, 600ms);
    Whois(kRegistryAddress1, {Answer(record)});
    rdap.Serve("/rdap/domain/example.test", Respond(500, kErrorBody));
    LookupSession::Options options = Options();
    options.limits.port43Patience = 300ms;
    Start(std::move(options));

    ASSERT_TRUE(Run());
    EXPECT_EQ(boxes.result, record);
    EXPECT_EQ(boxes.server, kTestRegistry);
    EXPECT_EQ(Outcome().ending, LookupEnding::Answered);
    EXPECT_EQ(Outcome().path, std::vector<RouteStep>{RouteStep::Directory});
    // The failing RDAP reply is never requested, which shows no race was started.
    EXPECT_EQ(rdap.RequestCount(), 0u);
}

// A 1 s delayed answer for the first query, and an immediate one for the second.
TEST_F(RdapLookupTest, NewQueryAbandonsTheRdapAnswerStillToCome)
{
    HttpsReply slow = Respond(200, DomainJson(kDomainQuery));
    slow.delay = 1s;
    rdap.Serve("/rdap/domain/example.test", slow);
    rdap.Serve("/rdap/domain/other.test", Respond(200, DomainJson("other.test")));
    Start();

    // Starts the first query without waiting; the loop runs only until its request reaches the
    // server.
    session->RunQuery();
    // Waits only until the slow request has arrived, so the second query replaces one in flight.
    ASSERT_TRUE(loop.RunUntil([&] { return rdap.RequestCount() == 1; }, kDeadline));
    boxes.query = "other.test";
    ASSERT_TRUE(Run());
    const std::string shown = Shown(DomainJson("other.test"), rdap.Url("/rdap/domain/other.test"));
    EXPECT_EQ(boxes.result, shown);
    // The first request's connection is gone, so its answer can never come; the second's
    // stays open for reuse.
    ASSERT_TRUE(loop.RunUntil([&] { return rdap.OpenConnectionCount() <= 1; }, kDeadline));
    EXPECT_EQ(boxes.result, shown);
    // Only the second lookup reports finishing; the abandoned one tells the observer nothing.
    EXPECT_EQ(observer.finished.size(), 1u);
    EXPECT_FALSE(session->InFlight());
}

// A remembered RDAP-first route is tried first; when RDAP fails, port 43 is asked, its record
// shown and the remembered route dropped.
TEST_F(RdapLookupTest, RememberedRdapThatFailsGivesPort43ItsTurnAgain)
{
    const std::string record = AnswerOf(300);
    resolver.Add(kTestRegistry, kRegistryAddress1);
    LoopbackWhoisServer& registry = Whois(kRegistryAddress1, {Answer(record)});
    rdap.Serve("/rdap/domain/example.test", Respond(500, kErrorBody));
    // Written through its own RouteCache before Start, so the lookup's cache finds the route in
    // the file.
    RouteCache(routeFile).Remember("test", RememberedRoute{RememberedRoute::Kind::RdapFirst, {}});
    Start();

    ASSERT_TRUE(Run());
    EXPECT_EQ(rdap.RequestCount(), 1u);
    // The registry received the query line ending in CR LF, so port 43 was really asked after
    // RDAP.
    EXPECT_EQ(registry.Received(0), "example.test\r\n");
    EXPECT_EQ(boxes.result, record);
    EXPECT_EQ(boxes.server, kTestRegistry);
    // The route is forgotten, so the next lookup of the TLD starts from port 43 again.
    EXPECT_EQ(RouteCache(routeFile).RouteFor("test"), std::nullopt);
}

} // namespace
} // namespace whois
