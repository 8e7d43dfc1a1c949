// The route on its own, without sockets or timers: each row a start, the events that come,
// the steps the route takes and how the lookup ends.
#include "lookup/Route.h"

#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <vector>

namespace whois {
namespace {

using Kind = Port43Reading::Kind;
using S = RouteStep;
namespace ev = route_event;

constexpr char kDirectory[] = "com.whois-servers.net";
constexpr char kIana[] = "whois.iana.org";
constexpr char kRegistrar[] = "whois.registrar.test";
constexpr char kNicXyz[] = "whois.nic.xyz";

// A port 43 answer of the given kind. named is the server the reading names, and an empty name
// means no referral.
RouteEvent Answer(Kind kind = Kind::Record, const char* named = "")
{
    Port43Reading reading;
    reading.kind = kind;
    reading.named = named;
    return ev::Port43Answered{reading};
}

// A reading that says next to nothing. Its other fields stay at their defaults, so it names no
// server.
RouteEvent ShortAnswer()
{
    Port43Reading reading;
    reading.nextToNothing = true;
    return ev::Port43Answered{reading};
}

// IANA's reply is itself the record, as for int and arpa.
RouteEvent IanaOwnRecord()
{
    Port43Reading reading;
    reading.ianaOwnRecord = true;
    return ev::Port43Answered{reading};
}

// A full record that names another server, which counts as a referral.
RouteEvent Refers(const char* server)
{
    return Answer(Kind::Record, server);
}

const RouteEvent kFailed = ev::Port43Failed{};
const RouteEvent kSlow = ev::Port43Slow{};
const RouteEvent kFollowUp = ev::FollowUpSent{};
// The flag on RdapAnswered marks a no-match reply, so false is a found record.
const RouteEvent kRdapRecord = ev::RdapAnswered{false};
const RouteEvent kRdapNoMatch = ev::RdapAnswered{true};
// The flag on RdapFailed marks a limited reply, so kRdapLimited is a failure that limits.
const RouteEvent kRdapFailed = ev::RdapFailed{false};
const RouteEvent kRdapLimited = ev::RdapFailed{true};
const RouteEvent kNoRdap = ev::RdapUnavailable{};

// Every start below is built from this one. The other RouteStart fields keep their defaults, so
// the rows rely on Domain() following referrals and having RDAP available.
RouteStart Domain()
{
    RouteStart start;
    start.kind = QueryKind::Domain;
    start.directory = kDirectory;
    start.iana = kIana;
    return start;
}

// Changes only the query kind. The directory stays set, so Keyword and TopLevelDomain starts still
// begin at the directory.
RouteStart Of(QueryKind kind)
{
    RouteStart start = Domain();
    start.kind = kind;
    return start;
}

// An address or an AS number: the directory names no server for them.
RouteStart Address()
{
    // With no directory server the route starts at IANA, which is why address rows begin with
    // S::Iana.
    RouteStart start = Of(QueryKind::IpAddress);
    start.directory.clear();
    return start;
}

// A remembered route is tried before the directory. Its failure moves on to IANA, as in
// RememberedServerFailsThenIanaThenRdap.
RouteStart Remembered(RememberedRoute route)
{
    RouteStart start = Domain();
    start.remembered = std::move(route);
    return start;
}

// rdapOnly makes the route start with RDAP. Without an RDAP service it fails there, as in
// RdapOnlyWithoutService.
RouteStart RdapOnly()
{
    RouteStart start = Domain();
    start.rdapOnly = true;
    return start;
}

// With rdap false, nothing follows a failed port 43 path. GivenServerWithoutRdap goes Given, then
// Iana, then ends Failed.
RouteStart Given(const char* server, bool rdap)
{
    RouteStart start = Domain();
    start.given = server;
    start.useRdap = rdap;
    return start;
}

// 0 turns referrals off entirely. With 1, one referral is followed, and the second named server
// (whois.third.test) is not asked.
RouteStart WithFollowUps(int follow)
{
    RouteStart start = Domain();
    start.maxFollowUps = follow;
    start.followReferrals = follow > 0;
    return start;
}

// path lists the steps the route entered, in order. lastShow is what the final decision asks to
// display.
struct RouteCase : test::NamedCase {
    RouteStart start;
    std::vector<RouteEvent> events;
    std::vector<RouteStep> path;
    LookupEnding ending;
    RouteShow lastShow;
};

class RouteTableTest : public testing::TestWithParam<RouteCase> {};

// Each row starts the route, then feeds its events one by one.
TEST_P(RouteTableTest, TakesTheStepsAndEndsAsExpected)
{
    const RouteCase& row = GetParam();
    Route route(row.start);
    RouteDecision last = route.Begin();
    for (std::size_t i = 0; i < row.events.size(); ++i) {
        // A route that ends before its events run out fails the row, so every event in a row must
        // matter.
        ASSERT_FALSE(route.Ending()) << "the route ended before event " << i;
        last = route.On(row.events[i]);
    }
    EXPECT_EQ(route.Path(), row.path);
    ASSERT_TRUE(route.Ending()) << "the route has not ended";
    EXPECT_EQ(*route.Ending(), row.ending) << LookupEndingName(*route.Ending());
    // The decision that ended the route carries the same ending the route reports.
    EXPECT_EQ(last.ending, route.Ending());
    EXPECT_EQ(last.show, row.lastShow);
    // Once ended, neither contender may still be in flight.
    EXPECT_FALSE(route.Port43InFlight());
    EXPECT_FALSE(route.RdapInFlight());
}

// Trace of RegistryRefersToRegistrar: the directory's record names a registrar, so the route
// enters Referral. kFollowUp reports that the follow-up was sent, and the registrar's answer ends
// it Answered. When the registrar fails instead, the ending stays Answered with show Nothing,
// because the registry's answer stands. A limited registrar adds only a note.
INSTANTIATE_TEST_SUITE_P(
    Rows, RouteTableTest,
    testing::Values(
        // Port 43: the directory, referrals, IANA.
        RouteCase{{"DirectoryAnswers"},
                  Domain(),
                  {Answer()},
                  {S::Directory},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"RegistryRefersToRegistrar"},
                  Domain(),
                  {Refers(kRegistrar), kFollowUp, Answer()},
                  {S::Directory, S::Referral},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"UnreachableRegistrarKeepsTheRegistry"},
                  Domain(),
                  {Refers(kRegistrar), kFollowUp, kFailed},
                  {S::Directory, S::Referral},
                  LookupEnding::Answered,
                  RouteShow::Nothing},
        RouteCase{{"LimitedRegistrarAddsALineUnderTheRegistry"},
                  Domain(),
                  {Refers(kRegistrar), kFollowUp, Answer(Kind::Limited)},
                  {S::Directory, S::Referral},
                  LookupEnding::Answered,
                  RouteShow::NoteOnAnswer},
        RouteCase{{"ReferralToTheServerJustAskedIsNotFollowed"},
                  Domain(),
                  {Refers(kDirectory)},
                  {S::Directory},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"ReferralsOff"},
                  WithFollowUps(0),
                  {Refers(kRegistrar)},
                  {S::Directory},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"FollowUpsBounded"},
                  WithFollowUps(1),
                  {Refers(kRegistrar), kFollowUp, Refers("whois.third.test")},
                  {S::Directory, S::Referral},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"DirectoryFailsAndIanaNamesTheRegistry"},
                  Domain(),
                  {kFailed, Refers(kNicXyz), Answer()},
                  {S::Directory, S::Iana, S::IanaNamed},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"RememberedServerFailsThenIanaThenRdap"},
                  Remembered({RememberedRoute::Kind::Port43, kNicXyz}),
                  {kFailed, kFailed, kNoRdap},
                  {S::Remembered, S::Iana, S::RdapAfter},
                  LookupEnding::Failed,
                  RouteShow::Failures},
        RouteCase{{"IanaNamesAServerAlreadyAsked"},
                  Domain(),
                  {kFailed, Refers(kDirectory), kRdapFailed},
                  {S::Directory, S::Iana, S::RdapAfter},
                  LookupEnding::Failed,
                  RouteShow::Failures},
        RouteCase{{"QueryForATldShowsIanasRecord"},
                  Of(QueryKind::TopLevelDomain),
                  {kFailed, Refers("whois.nic.io")},
                  {S::Directory, S::Iana},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"IanaKeepsTheRecordOfIntAndArpa"},
                  Domain(),
                  {kFailed, IanaOwnRecord()},
                  {S::Directory, S::Iana},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"GivenServerWithoutRdap"},
                  Given("whois.example.test", false),
                  {kFailed, kFailed},
                  {S::Given, S::Iana},
                  LookupEnding::Failed,
                  RouteShow::Failures},
        RouteCase{{"RegistrySaysNoMatch"},
                  Domain(),
                  {Answer(Kind::NoMatch)},
                  {S::Directory},
                  LookupEnding::NoMatch,
                  RouteShow::Answer},

        // No service: IANA names no whois server, and the bootstrap no RDAP service.
        RouteCase{{"NoWhoisAndNoRdapShowsIanasRecord"},
                  Domain(),
                  {kFailed, Answer(), kNoRdap},
                  {S::Directory, S::Iana, S::RdapAfter},
                  LookupEnding::NoService,
                  RouteShow::NoService},
        RouteCase{{"NoWhoisButRdapAnswers"},
                  Domain(),
                  {kFailed, Answer(), kRdapRecord},
                  {S::Directory, S::Iana, S::RdapAfter},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"NoWhoisAndRdapFails"},
                  Domain(),
                  {kFailed, Answer(), kRdapFailed},
                  {S::Directory, S::Iana, S::RdapAfter},
                  LookupEnding::Failed,
                  RouteShow::Failures},
        RouteCase{{"AddressWithNoServerNamedIsAFailureNotNoService"},
                  Address(),
                  {Answer(), kNoRdap},
                  {S::Iana, S::RdapAfter},
                  LookupEnding::Failed,
                  RouteShow::Failures},

        // RDAP instead of a registry's answer that says next to nothing, or limits.
        RouteCase{{"ShortAnswerGivesWayToRdap"},
                  Domain(),
                  {ShortAnswer(), kRdapRecord},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"ShortAnswerComesBackWhenRdapFails"},
                  Domain(),
                  {ShortAnswer(), kRdapFailed},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::HeldAnswer},
        RouteCase{{"LimitedRegistryGivesWayToRdap"},
                  Domain(),
                  {Answer(Kind::Limited), kRdapRecord},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"LimitedRegistryWithoutRdapIsLimited"},
                  Domain(),
                  {Answer(Kind::Limited), kNoRdap},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Limited,
                  RouteShow::LimitedAnswer},
        RouteCase{{"LimitedRegistryAndLimitedRdap"},
                  Domain(),
                  {Answer(Kind::Limited), kRdapLimited},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Limited,
                  RouteShow::LimitedAnswer},
        RouteCase{{"LimitedRegistryOfAnAddressGivesWayToRdapAfter"},
                  Address(),
                  {Refers("whois.arin.net"), Answer(Kind::Limited), kRdapRecord},
                  {S::Iana, S::IanaNamed, S::RdapAfter},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"LimitedRegistryOfAnAddressWithoutRdap"},
                  Address(),
                  {Refers("whois.arin.net"), Answer(Kind::Limited), kNoRdap},
                  {S::Iana, S::IanaNamed, S::RdapAfter},
                  LookupEnding::Limited,
                  RouteShow::LimitedAnswer},
        RouteCase{{"LimitedRegistryWithRdapOff"},
                  Given("whois.example.test", false),
                  {Answer(Kind::Limited)},
                  {S::Given},
                  LookupEnding::Limited,
                  RouteShow::LimitedAnswer},

        // The race: RDAP beside a registry's server that is slow to connect.
        RouteCase{{"SlowRegistryRdapWins"},
                  Domain(),
                  {kSlow, kRdapRecord},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"SlowRegistryAnswersFirst"},
                  Domain(),
                  {kSlow, Answer()},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"SlowRegistryAnswersAfterRdapFailed"},
                  Domain(),
                  {kSlow, kRdapFailed, Answer()},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"SlowRegistryFailsWhileRdapIsAsked"},
                  Domain(),
                  {kSlow, kFailed, kFailed, kRdapRecord},
                  {S::Directory, S::RdapInstead, S::Iana},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"SlowRegistryAndRdapBothFail"},
                  Domain(),
                  {kSlow, kRdapFailed, kFailed, kFailed},
                  {S::Directory, S::RdapInstead, S::Iana},
                  LookupEnding::Failed,
                  RouteShow::Failures},
        RouteCase{{"SlowRegistryWithoutRdapService"},
                  Domain(),
                  {kSlow, kNoRdap, Answer()},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"SlowServerOfAnAddressIsNotRaced"},
                  Address(),
                  {kSlow, kFailed, kRdapRecord},
                  {S::Iana, S::RdapAfter},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"SlowRegistryLimitsWhileRdapIsAsked"},
                  Domain(),
                  {kSlow, Answer(Kind::Limited), kRdapFailed},
                  {S::Directory, S::RdapInstead},
                  LookupEnding::Limited,
                  RouteShow::LimitedAnswer},

        // RDAP first.
        RouteCase{{"RememberedRdapAnswers"},
                  Remembered({RememberedRoute::Kind::RdapFirst, {}}),
                  {kRdapRecord},
                  {S::RdapFirst},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"RememberedRdapFailsAndPort43HasItsTurn"},
                  Remembered({RememberedRoute::Kind::RdapFirst, {}}),
                  {kRdapFailed, Answer()},
                  {S::RdapFirst, S::Directory},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"RdapOnlyWithoutService"},
                  RdapOnly(),
                  {kNoRdap},
                  {S::RdapFirst},
                  LookupEnding::Failed,
                  RouteShow::Failures},
        RouteCase{{"RdapOnlyNotFound"},
                  RdapOnly(),
                  {kRdapNoMatch},
                  {S::RdapFirst},
                  LookupEnding::NoMatch,
                  RouteShow::RdapAnswer},

        // RDAP after: addresses and AS numbers, when port 43 ended without an answer.
        RouteCase{{"AddressAfterPort43Failed"},
                  Address(),
                  {kFailed, kRdapRecord},
                  {S::Iana, S::RdapAfter},
                  LookupEnding::Answered,
                  RouteShow::RdapAnswer},
        RouteCase{{"AddressThroughIanaToArinToLacnic"},
                  Address(),
                  {Refers("whois.arin.net"), Refers("whois.lacnic.net"), kFollowUp, Answer()},
                  {S::Iana, S::IanaNamed, S::Referral},
                  LookupEnding::Answered,
                  RouteShow::Answer},
        RouteCase{{"KeywordNeverGoesToRdap"},
                  Of(QueryKind::Keyword),
                  {kFailed, kFailed},
                  {S::Directory, S::Iana},
                  LookupEnding::Failed,
                  RouteShow::Failures}),
    test::CaseName());

// What the route asks of the lookup along the way, beyond the path.
TEST(RouteTest, RegistrysServerIsRacedOnlyForADomainRdapMayServe)
{
    // Patience, the timer behind kSlow, is armed only for a domain whose registry server can be
    // raced against RDAP. Addresses and servers given with RDAP off get none.
    EXPECT_TRUE(Route(Domain()).Begin().armPatience);
    EXPECT_FALSE(Route(Address()).Begin().armPatience);
    EXPECT_FALSE(Route(Given("whois.example.test", false)).Begin().armPatience);
}

TEST(RouteTest, TheFirstRecordWinsAndTheOtherContenderIsCancelled)
{
    Route rdapWins(Domain());
    rdapWins.Begin();
    // A slow registry makes the route ask RDAP alongside it.
    EXPECT_TRUE(rdapWins.On(kSlow).askRdap);
    const RouteDecision rdap = rdapWins.On(kRdapRecord);
    // A record from RDAP cancels the port 43 request still pending and remembers RDAP first for
    // this name.
    EXPECT_TRUE(rdap.cancelPort43);
    ASSERT_TRUE(rdap.memory);
    EXPECT_EQ(rdap.memory->kind, RouteMemory::Kind::RememberRdapFirst);

    Route port43Wins(Domain());
    port43Wins.Begin();
    port43Wins.On(kSlow);
    const RouteDecision port43 = port43Wins.On(Answer());
    // When port 43 answers first, the pending RDAP request is cancelled and no memory is produced.
    EXPECT_TRUE(port43.cancelRdap);
    EXPECT_FALSE(port43.memory) << "RDAP lost the race: nothing to remember";
}

TEST(RouteTest, RoutesAreRememberedAndForgotten)
{
    Route found(Domain());
    found.Begin();
    found.On(kFailed);
    found.On(Refers(kNicXyz));
    // A server named by IANA that then answers is remembered as a port 43 route with that server.
    const RouteDecision answered = found.On(Answer());
    ASSERT_TRUE(answered.memory);
    EXPECT_EQ(answered.memory->kind, RouteMemory::Kind::RememberPort43);
    EXPECT_EQ(answered.memory->server, kNicXyz);

    Route remembered(Remembered({RememberedRoute::Kind::Port43, kNicXyz}));
    // A remembered port 43 route is asked directly at Begin, before the directory.
    EXPECT_EQ(remembered.Begin().askPort43, std::optional<std::string>(kNicXyz));
    const RouteDecision failed = remembered.On(kFailed);
    ASSERT_TRUE(failed.memory);
    EXPECT_EQ(failed.memory->kind, RouteMemory::Kind::Forget);
    // Its failure forgets the memory and moves the next port 43 question to IANA in the same
    // decision.
    EXPECT_EQ(failed.askPort43, std::optional<std::string>(kIana));
}

TEST(RouteTest, HeldAnswerIsShownWithItsReferral)
{
    Route route(Domain());
    route.Begin();
    Port43Reading reading;
    reading.nextToNothing = true;
    reading.named = kRegistrar;
    // A near-empty answer that names a registrar is held while RDAP is tried.
    EXPECT_TRUE(route.On(ev::Port43Answered{reading}).holdAnswer);
    const RouteDecision held = route.On(kRdapFailed);
    EXPECT_EQ(held.show, RouteShow::HeldAnswer);
    // When RDAP fails, the held answer is shown and its referral is passed back as the follow-up.
    // The route does not end yet.
    EXPECT_EQ(held.followUp, kRegistrar);
    EXPECT_FALSE(held.ending);
    // Only after kFollowUp reports the follow-up sent does the route ask the registrar on port 43.
    EXPECT_EQ(route.On(kFollowUp).askPort43, std::optional<std::string>(kRegistrar));
}

TEST(RouteTest, EventsOfAContenderNotInFlightAreIgnored)
{
    Route route(Domain());
    route.Begin();
    // No RDAP request has been made yet, so its record enters no step and does not end the route.
    EXPECT_TRUE(route.On(kRdapRecord).entered.empty());
    EXPECT_FALSE(route.Ending());
    route.On(Answer());
    // After the answer has ended the route, a late port 43 failure changes nothing: the ending
    // stays Answered.
    EXPECT_TRUE(route.On(kFailed).entered.empty());
    EXPECT_EQ(route.Ending(), LookupEnding::Answered);
}

} // namespace
} // namespace whois
