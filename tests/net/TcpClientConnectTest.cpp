/*
 * Drives TcpClient, mostly through RecordingClient on a PollEventLoop, against loopback servers,
 * refusing ports, listeners with a full accept queue and a MapResolver that answers names from a
 * table. Parameterised cases cover host forms and address lists that connect, failures whose
 * reason must come from the loop, the PublicOnly address rule, and time-outs that bound the name
 * lookup and the attempts separately. Other tests cover the delay before trying the next address,
 * abandoning a connect by Disconnect or destruction, handlers that connect again or destroy the
 * client, the exact bytes sent, a full send buffer, reconnecting, and descriptor counts over many
 * rounds. Many tests end by checking that the loop holds no watch or timer.
 */
#include "net/TcpClient.h"

#include "RecordingClient.h"
#include "support/CaseName.h"
#include "support/FullBacklogListener.h"
#include "support/LoopbackWhoisServer.h"
#include "support/OpenDescriptors.h"
#include "support/PrivateNetwork.h"
#include "support/RefusingPort.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace whois {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::ConnectionRecord;
using test::LoopbackWhoisServer;
using Strings = std::vector<std::string>;

// The name RecordingClient's MapResolver is built with; cases set its addresses with Add.
constexpr char kName[] = "whois.example.test";

using test::RefusingPort;

// For WaitForConnection: true once the server has seen the client close.
bool ClientClosed(const ConnectionRecord& record)
{
    return record.clientClosed;
}

// Matches any record, so WaitForConnection waits only for the connection to exist.
bool Accepted(const ConnectionRecord&)
{
    return true;
}

// Host forms and address lists that reach the server, wherever among the addresses it is.
struct ReachCase : test::NamedCase {
    std::string host;
    // The address the server listens on, which PeerAddress must report.
    const char* serverAddress;
    Strings addresses; // what the name resolves to
    // The names the resolver must have been asked for; empty where the host is a literal.
    Strings lookups;
};

class TcpClientReachTest : public testing::TestWithParam<ReachCase> {};

TEST_P(TcpClientReachTest, ConnectsFromTheLoopAndLooksUpOnlyNames)
{
    const ReachCase& c = GetParam();
    // The server listens on c.serverAddress, so only an attempt to that address reaches it.
    LoopbackWhoisServer server({test::Silent()}, 0, 30s, c.serverAddress);
    ASSERT_TRUE(server.Listening());
    test::RecordingClient peer;
    peer.resolver.Add(kName, c.addresses);

    peer.client.Connect(c.host, server.Port());
    // Connect reports nothing inside itself, even for a literal address.
    EXPECT_TRUE(peer.outcomes.empty());
    EXPECT_TRUE(peer.client.IsConnecting());
    ASSERT_TRUE(peer.RunUntilOutcome());

    EXPECT_EQ(peer.outcomes, Strings({"connected"}));
    EXPECT_FALSE(peer.client.IsConnecting());
    EXPECT_TRUE(peer.client.IsConnected());
    EXPECT_EQ(peer.client.PeerAddress(), c.serverAddress);
    // Loopback addresses count as private.
    EXPECT_TRUE(peer.client.PeerIsPrivate());
    // Literal forms such as 127.1 and 0x7f.0.0.1 must never reach the resolver.
    EXPECT_EQ(peer.resolver.Asked(), c.lookups);
    EXPECT_TRUE(server.WaitForConnection(0, Accepted));
    // Only the winning socket is left, watched for reading; no timer remains.
    EXPECT_EQ(peer.loop.WatchCount(), 1u);
    EXPECT_EQ(peer.loop.TimerCount(), 0u);
}

// In the two refusing cases the server listens on one address only, so the other addresses are
// refused at its port and the client must go on to the next, whichever place the listening address
// has in the list.
INSTANTIATE_TEST_SUITE_P(
    Hosts, TcpClientReachTest,
    testing::Values(
        ReachCase{"DottedAddress", "127.0.0.1", "127.0.0.1", {}, {}},
        ReachCase{"ShortDottedAddress", "127.1", "127.0.0.1", {}, {}},
        ReachCase{"HexDottedAddress", "0x7f.0.0.1", "127.0.0.1", {}, {}},
        ReachCase{"Ipv6Literal", "::1", "::1", {}, {}},
        ReachCase{"HostName", kName, "127.0.0.1", {"127.0.0.1"}, {kName}},
        ReachCase{"Ipv6OnlyName", kName, "::1", {"::1"}, {kName}},
        ReachCase{
            "FirstRefusesSecondAnswers", kName, "127.0.0.1", {"127.0.0.2", "127.0.0.1"}, {kName}},
        ReachCase{
            "Ipv4RefusesIpv6Answers", kName, "::1", {"127.0.0.1", "127.0.0.2", "::1"}, {kName}}),
    test::CaseName());

// Connects that fail: the reason comes from the loop, never inside Connect, and nothing is
// left behind.
enum class Target { Server, Refusing };

struct FailureCase : test::NamedCase {
    std::string host;
    Target target;
    // Added in int arithmetic, so an offset of 65536 makes a port beyond 16 bits that Connect must
    // reject.
    int portOffset; // added to the target's port
    Strings addresses;
    // When set, the resolver fails kName with this reason instead of answering.
    std::optional<ConnectFailure> lookupFailure;
    Strings lookups;
    // The only string expected in outcomes.
    std::string outcome;
};

class TcpClientConnectFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(TcpClientConnectFailureTest, ReportsWhyFromTheLoop)
{
    const FailureCase& c = GetParam();
    LoopbackWhoisServer server({test::Silent()});
    RefusingPort refusing;
    test::RecordingClient peer;
    // A failure takes precedence over addresses; with neither, kName keeps the address
    // RecordingClient gave it.
    if (c.lookupFailure) {
        peer.resolver.Fail(kName, *c.lookupFailure);
    } else if (!c.addresses.empty()) {
        peer.resolver.Add(kName, c.addresses);
    }
    const int port = (c.target == Target::Server ? server.Port() : refusing.Port()) + c.portOffset;

    peer.client.Connect(c.host, port);
    // The reason is never given inside Connect, even for an empty host.
    EXPECT_TRUE(peer.outcomes.empty());
    ASSERT_TRUE(peer.RunUntilOutcome());

    EXPECT_EQ(peer.outcomes, Strings({c.outcome}));
    EXPECT_FALSE(peer.client.IsConnecting());
    EXPECT_FALSE(peer.client.IsConnected());
    // A failed client sends nothing.
    EXPECT_FALSE(peer.client.SendData("abc"));
    EXPECT_EQ(peer.client.PeerAddress(), "");
    EXPECT_EQ(peer.resolver.Asked(), c.lookups);
    // Nothing is left behind, and the server saw no connection.
    EXPECT_EQ(peer.loop.WatchCount(), 0u);
    EXPECT_EQ(peer.loop.TimerCount(), 0u);
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TcpClientConnectFailureTest,
    testing::Values(
        FailureCase{"EmptyHost", "", Target::Server, 0, {}, {}, {}, "failed:InvalidTarget"},
        FailureCase{"ZeroByteInHost",
                    std::string("127.0.0.1\0.x", 12),
                    Target::Server,
                    0,
                    {},
                    {},
                    {},
                    "failed:InvalidTarget"},
        // 65536 more would wrap around to the server's own port.
        FailureCase{"PortBeyondSixteenBits",
                    "127.0.0.1",
                    Target::Server,
                    65536,
                    {},
                    {},
                    {},
                    "failed:InvalidTarget"},
        FailureCase{"UnknownName",
                    "nowhere.example.test",
                    Target::Server,
                    0,
                    {},
                    {},
                    {"nowhere.example.test"},
                    "failed:NameNotFound"},
        // Not an address literal, so it goes to the resolver, which knows no such name.
        FailureCase{"TextAfterAddress",
                    "127.0.0.1 anything",
                    Target::Server,
                    0,
                    {},
                    {},
                    {"127.0.0.1 anything"},
                    "failed:NameNotFound"},
        FailureCase{"LookupFailed",
                    kName,
                    Target::Server,
                    0,
                    {},
                    ConnectFailure::ResolverFailed,
                    {kName},
                    "failed:ResolverFailed"},
        FailureCase{
            "AddressRefuses", "127.0.0.1", Target::Refusing, 0, {}, {}, {}, "failed:Refused"},
        FailureCase{"EveryAddressRefuses",
                    kName,
                    Target::Refusing,
                    0,
                    {"127.0.0.2", "::1", "127.0.0.3"},
                    {},
                    {kName},
                    "failed:Refused"}),
    test::CaseName());

// A connection that may reach public addresses only, as one a server on the Internet named:
// a host with no public address fails from the loop, and no connection is tried.
struct PublicOnlyCase : test::NamedCase {
    std::string host;
    // Used only by the cases whose host is kName.
    Strings addresses; // what kName resolves to
};

class TcpClientPublicOnlyTest : public testing::TestWithParam<PublicOnlyCase> {};

TEST_P(TcpClientPublicOnlyTest, RefusesAHostWithOnlyPrivateAddresses)
{
    const PublicOnlyCase& c = GetParam();
    LoopbackWhoisServer server({test::Silent()});
    test::RecordingClient peer;
    peer.resolver.Add(kName, c.addresses);

    // The PublicOnly rule makes any non-public address count as unusable.
    peer.client.Connect(c.host, server.Port(), "example.com\r\n", AddressRule::PublicOnly);
    EXPECT_TRUE(peer.outcomes.empty());
    ASSERT_TRUE(peer.RunUntilOutcome());

    EXPECT_EQ(peer.outcomes, Strings({"failed:PrivateAddress"}));
    // False because no peer was ever reached.
    EXPECT_FALSE(peer.client.PeerIsPrivate());
    EXPECT_EQ(peer.loop.WatchCount(), 0u);
    EXPECT_EQ(peer.loop.TimerCount(), 0u);
    // No attempt was made, so the server saw no connection.
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TcpClientPublicOnlyTest,
    testing::Values(PublicOnlyCase{{"Loopback"}, "127.0.0.1", {}},
                    PublicOnlyCase{{"ShortLoopback"}, "127.1", {}},
                    PublicOnlyCase{{"UnspecifiedReachesThisMachine"}, "0.0.0.0", {}},
                    PublicOnlyCase{{"MappedLoopback"}, "::ffff:127.0.0.1", {}},
                    PublicOnlyCase{{"NameOfLoopbackAddresses"}, kName, {"127.0.0.1", "::1"}},
                    PublicOnlyCase{{"NameOfPrivateNetworks"}, kName, {"10.0.0.1", "fd00::1"}}),
    test::CaseName());

// With a public address beside the private ones, only the public one is tried.
TEST(TcpClientPublicOnlyTest, SkipsThePrivateAddressesOfAName)
{
    // The body runs through RunInPrivateNetwork; false means it could not run there, and the test
    // is skipped.
    const bool ran = test::RunInPrivateNetwork([] {
        LoopbackWhoisServer loopback({test::Silent()});
        // The public server takes the loopback server's port, so which server sees the connection
        // shows which address was tried.
        LoopbackWhoisServer publicServer({test::Silent()}, loopback.Port(), 30s,
                                         test::kPublicAddress1);
        ASSERT_TRUE(publicServer.Listening());
        test::RecordingClient peer;
        // The public address sits between two private ones; both must be skipped.
        peer.resolver.Add(kName, {"127.0.0.1", test::kPublicAddress1, "::1"});

        peer.client.Connect(kName, loopback.Port(), "example.com\r\n", AddressRule::PublicOnly);
        ASSERT_TRUE(peer.RunUntilOutcome());

        EXPECT_EQ(peer.outcomes, Strings({"connected"}));
        EXPECT_EQ(peer.client.PeerAddress(), test::kPublicAddress1);
        EXPECT_FALSE(peer.client.PeerIsPrivate());
        EXPECT_TRUE(publicServer.WaitForConnection(0, Accepted));
        // The loopback address was never tried.
        EXPECT_EQ(loopback.ConnectionCount(), 0u);
    });
    if (!ran) {
        GTEST_SKIP() << "no network namespace can be made here";
    }
}

// Ports below 1 are taken as port 1, which only root may listen on. One server serves all the
// ports, so parallel test processes never compete for port 1 among themselves.
TEST(TcpClientLowPortTest, PortsBelowOneConnectToPortOne)
{
    LoopbackWhoisServer server({test::Silent()}, 1);
    if (!server.Listening()) {
        GTEST_SKIP() << "cannot listen on port 1 here";
    }
    test::RecordingClient peer;
    std::size_t connections = 0;
    // Zero, negative and the lowest int are each taken as port 1.
    for (const int port : {0, -1, INT_MIN}) {
        SCOPED_TRACE(port);
        // ConnectAndWait counts outcomes from before its Connect, so earlier "connected" entries
        // do not satisfy it.
        EXPECT_TRUE(peer.ConnectAndWait("127.0.0.1", port));
        ++connections;
        // connections - 1 is the index of this round's connection at the server.
        EXPECT_TRUE(server.WaitForConnection(connections - 1, Accepted));
    }
}

// A first address whose connect never completes does not hold up the second: it gets its
// turn after the attempt delay, while the first still runs, and wins.
TEST(TcpClientAttemptTest, HangingFirstAddressGivesWayToTheNextAfterTheAttemptDelay)
{
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "could not fill the accept queue of a loopback listener";
    }
    LoopbackWhoisServer second({test::Silent()}, hanging.Port(), 30s, "127.0.0.2");
    ASSERT_TRUE(second.Listening());
    // The 5 s bound is far beyond the 2 s checked below, so success cannot come after the first
    // attempt timed out.
    test::RecordingClient peer(5s);
    peer.resolver.Add(kName, Strings{"127.0.0.1", "127.0.0.2"});

    const auto start = Clock::now();
    EXPECT_TRUE(peer.ConnectAndWait(kName, hanging.Port()));
    const auto took = Clock::now() - start;

    EXPECT_EQ(peer.client.PeerAddress(), "127.0.0.2");
    // At least 200 ms shows the second address waited for the attempt delay; under 2 s shows it
    // did not wait for the first attempt to end.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 2s);
    // The losing attempt is closed: only the connection is watched.
    EXPECT_EQ(peer.loop.WatchCount(), 1u);
    EXPECT_EQ(peer.loop.TimerCount(), 0u);
}

// The time-out bounds the name lookup, and the attempts again once the name is known, so a
// slow name is not taken for a dead server; the loop goes on dispatching all the while.
struct TimeoutCase : test::NamedCase {
    // How long the MapResolver holds back its answer.
    std::chrono::milliseconds lookupDelay;
    std::chrono::milliseconds timeout;
    // When the failure is expected, measured from Connect.
    std::chrono::milliseconds endsAfter;
    const char* outcome;
};

class TcpClientTimeoutTest : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TcpClientTimeoutTest, GivesUpAtTheBoundWhileTheLoopRuns)
{
    const TimeoutCase& c = GetParam();
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "could not fill the accept queue of a loopback listener";
    }
    test::RecordingClient peer(c.timeout);
    // Both addresses lead to the hanging listener, so no attempt can complete.
    peer.resolver.Add(kName, Strings{"127.0.0.1", "127.0.0.1"});
    // From here the resolver answers through the loop after lookupDelay.
    peer.resolver.AnswerLater(peer.loop, c.lookupDelay);
    const std::size_t descriptors = test::OpenDescriptorCount();

    const auto start = Clock::now();
    peer.client.Connect(kName, hanging.Port());
    EXPECT_LT(Clock::now() - start, 50ms);
    // Started after Connect, it measures dispatching through the lookup and the attempts.
    test::Ticker ticker(peer.loop, 10ms);
    ASSERT_TRUE(peer.RunUntilOutcome());
    const auto took = Clock::now() - start;

    EXPECT_EQ(peer.outcomes, Strings({c.outcome}));
    EXPECT_GE(took, c.endsAfter);
    EXPECT_LT(took, c.endsAfter + 400ms);
    // endsAfter / 10 ms is the ideal number of firings; a third of it is required, e.g. 400 ms
    // gives 40 and needs 13.
    EXPECT_GE(ticker.Count(), c.endsAfter / 10ms / 3);
    EXPECT_LT(ticker.LongestGap(), 200ms);
    // No lookup is left pending, answered or abandoned.
    EXPECT_EQ(peer.resolver.Pending(), 0u);
    EXPECT_EQ(peer.loop.WatchCount(), 0u);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

// With a 600 ms lookup and a 1000 ms bound the attempts get their own 1000 ms and fail at 1600 ms;
// a 5000 ms lookup under a 300 ms bound fails as NameTimedOut at 300 ms.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TcpClientTimeoutTest,
    testing::Values(TimeoutCase{"ConnectHangs", 0ms, 400ms, 400ms, "failed:TimedOut"},
                    TimeoutCase{"SlowNameLeavesTheAttemptsTheirBound", 600ms, 1000ms, 1600ms,
                                "failed:TimedOut"},
                    TimeoutCase{"LookupOutlastsItsBound", 5000ms, 300ms, 300ms,
                                "failed:NameTimedOut"}),
    test::CaseName());

// Disconnect or destruction while the lookup or the attempts are under way raises nothing and
// leaves no descriptor, watch or timer behind.
enum class Phase { Lookup, OneAttempt, TwoAttempts };
enum class Ending { Disconnect, Destroy };

struct AbandonCase : test::NamedCase {
    Phase phase;
    Ending ending;
};

class TcpClientAbandonTest : public testing::TestWithParam<AbandonCase> {};

TEST_P(TcpClientAbandonTest, RaisesNothingAndLeavesNothing)
{
    const AbandonCase& c = GetParam();
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "could not fill the accept queue of a loopback listener";
    }
    const std::size_t before = test::OpenDescriptorCount();
    PollEventLoop loop;
    test::MapResolver resolver;
    // Both addresses hang, so the second attempt can start beside the first.
    resolver.Add(kName, Strings{"127.0.0.1", "127.0.0.1"});
    // Only the lookup phase needs a delayed answer; otherwise the name is answered without delay.
    if (c.phase == Phase::Lookup) {
        resolver.AnswerLater(loop, 300ms);
    }
    int events = 0;
    // Held in an optional so that reset can destroy it mid-connect.
    std::optional<TcpClient> client(std::in_place, loop, resolver, 5s);
    client->Connected = [&] { ++events; };
    client->ConnectFailed = [&](ConnectFailure) { ++events; };

    client->Connect(kName, hanging.Port());
    // 400 ms gives the second attempt time to start, which the descriptor count below confirms; 50
    // ms keeps the others in the lookup or the first attempt.
    loop.RunFor(c.phase == Phase::TwoAttempts ? 400ms : 50ms);
    ASSERT_TRUE(client->IsConnecting());
    // One descriptor per running attempt, none during the lookup.
    ASSERT_EQ(test::OpenDescriptorCount(), before + (c.phase == Phase::Lookup       ? 0
                                                     : c.phase == Phase::OneAttempt ? 1
                                                                                    : 2));
    if (c.ending == Ending::Disconnect) {
        client->Disconnect();
        EXPECT_FALSE(client->IsConnecting());
    } else {
        client.reset();
    }

    // Everything is released by Disconnect or destruction itself, before the loop runs again.
    EXPECT_EQ(loop.WatchCount(), 0u);
    EXPECT_EQ(loop.TimerCount(), 0u);
    EXPECT_EQ(resolver.Pending(), 0u);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
    // Any late callback would fire during this run.
    loop.RunFor(400ms);
    EXPECT_EQ(events, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, TcpClientAbandonTest,
    testing::Values(AbandonCase{"DisconnectDuringLookup", Phase::Lookup, Ending::Disconnect},
                    AbandonCase{"DisconnectDuringAttempt", Phase::OneAttempt, Ending::Disconnect},
                    AbandonCase{"DestroyDuringAttempt", Phase::OneAttempt, Ending::Destroy},
                    AbandonCase{"DisconnectDuringTwoAttempts", Phase::TwoAttempts,
                                Ending::Disconnect},
                    AbandonCase{"DestroyDuringLookup", Phase::Lookup, Ending::Destroy},
                    AbandonCase{"DestroyDuringTwoAttempts", Phase::TwoAttempts, Ending::Destroy}),
    test::CaseName());

TEST(TcpClientHandlerTest, FailureHandlerMayConnectAgain)
{
    LoopbackWhoisServer server({test::Silent()});
    RefusingPort refusing;
    test::RecordingClient peer;
    // Records the failure, then connects again from inside the failure handler.
    peer.client.ConnectFailed = [&](ConnectFailure failure) {
        peer.outcomes.push_back(std::string("failed:") + test::FailureName(failure));
        peer.client.Connect("127.0.0.1", server.Port());
    };
    peer.client.Connect("127.0.0.1", refusing.Port());
    ASSERT_TRUE(peer.loop.RunUntil([&] { return peer.outcomes.size() == 2; }, 10s));

    EXPECT_EQ(peer.outcomes, Strings({"failed:Refused", "connected"}));
    EXPECT_TRUE(server.WaitForConnection(0, Accepted));
}

TEST(TcpClientHandlerTest, ConnectedHandlerMayDestroyTheClient)
{
    LoopbackWhoisServer server({test::Silent()});
    PollEventLoop loop;
    test::MapResolver resolver;
    auto client = std::make_unique<TcpClient>(loop, resolver);
    // Destroys the client inside its own callback; nothing may touch it afterwards.
    client->Connected = [&] { client.reset(); };
    client->Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(loop.RunUntil([&] { return client == nullptr; }, 10s));

    EXPECT_EQ(loop.WatchCount(), 0u);
    EXPECT_EQ(loop.TimerCount(), 0u);
    // Destruction closed the socket, which the server saw.
    EXPECT_TRUE(server.WaitForConnection(0, ClientClosed));
}

// The bytes SendData hands over are exactly the bytes the server reads.
struct SendCase : test::NamedCase {
    std::string data;
};

class TcpClientSendTest : public testing::TestWithParam<SendCase> {};

TEST_P(TcpClientSendTest, ServerReceivesExactlyTheBytes)
{
    LoopbackWhoisServer server({test::Silent()});
    test::RecordingClient peer;
    ASSERT_TRUE(peer.ConnectAndWait("127.0.0.1", server.Port()));

    EXPECT_TRUE(peer.client.SendData(GetParam().data));
    // Disconnect lets the server see the close, after which everything it read is compared.
    peer.client.Disconnect();
    ASSERT_TRUE(server.WaitForConnection(0, ClientClosed));
    EXPECT_EQ(server.Received(0), GetParam().data);
}

// Covers an empty send, zero bytes in the data, and 200000 bytes, more than one segment.
INSTANTIATE_TEST_SUITE_P(Data, TcpClientSendTest,
                         testing::Values(SendCase{"ThreeLetters", "abc"}, SendCase{"Empty", ""},
                                         SendCase{"RequestLine", "shop.example.com\r\n"},
                                         SendCase{"ZeroBytesInside", std::string("a\0b\0", 4)},
                                         SendCase{"LargerThanOneSegment",
                                                  std::string(200'000, 'q')}),
                         test::CaseName());

TEST(TcpClientSendTest, NothingIsSentBeforeTheConnectionIsMade)
{
    test::FullBacklogListener hanging;
    if (!hanging.Full()) {
        GTEST_SKIP() << "could not fill the accept queue of a loopback listener";
    }
    test::RecordingClient peer;
    peer.client.Connect("127.0.0.1", hanging.Port());
    // While the connect is still hanging, SendData refuses instead of queueing.
    EXPECT_FALSE(peer.client.SendData("abc"));
}

TEST(TcpClientFullBufferTest, SendFailsWithoutWaitingAndKeepsTheConnection)
{
    // A listener that nobody accepts from: the kernel completes the connection, nothing reads.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zero-initialised address lets the kernel pick a port, which getsockname reads
    // back.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    test::RecordingClient peer;
    ASSERT_TRUE(peer.ConnectAndWait("127.0.0.1", ntohs(address.sin_port)));
    // 64 << 20 is 67108864 bytes, more than the socket buffers hold with no reader, so SendData
    // returns false at once instead of waiting.
    EXPECT_FALSE(peer.client.SendData(std::string(64 << 20, 'z')));
    EXPECT_TRUE(peer.client.IsConnected());
    // The connection is kept, and an empty send still succeeds.
    EXPECT_TRUE(peer.client.SendData(""));
    ::close(listener);
}

TEST(TcpClientReconnectTest, NewConnectionDropsTheOldOneSilently)
{
    // Sends "old answer" and keeps the connection open.
    LoopbackWhoisServer old(
        {test::ConnectionScript{false, {{"old answer"}}, test::Ending::KeepOpen}});
    LoopbackWhoisServer fresh({test::Answer("new answer")});
    test::RecordingClient peer;

    ASSERT_TRUE(peer.ConnectAndWait("127.0.0.1", old.Port()));
    // The old answer is waiting in the socket when the client moves on.
    ASSERT_TRUE(old.WaitForConnection(0, [](const ConnectionRecord& r) { return r.answerDone; }));
    // Connecting elsewhere must drop the old connection without reporting its data or its close.
    ASSERT_TRUE(peer.ConnectAndWait("127.0.0.1", fresh.Port()));
    EXPECT_TRUE(peer.client.SendData("q\r\n"));

    ASSERT_TRUE(peer.RunUntilEvents(2));
    // Only the new answer and the new connection's close are seen.
    EXPECT_EQ(peer.events, Strings({"data:new answer", "closed"}));
    EXPECT_TRUE(old.WaitForConnection(0, ClientClosed));
    EXPECT_EQ(fresh.Received(0), "q\r\n");
}

TEST(TcpClientDescriptorTest, ManyConnectionsLeaveNoDescriptorBehind)
{
    // Everything below lives in the inner scope, so its descriptors are closed before the final
    // comparison.
    const std::size_t before = test::OpenDescriptorCount();
    {
        LoopbackWhoisServer server({test::Answer("answer\r\n")});
        RefusingPort refusing;
        test::FullBacklogListener hanging;
        PollEventLoop loop;
        test::MapResolver resolver;
        // Odd rounds connect by name through these three addresses.
        resolver.Add(kName, Strings{"::1", "127.0.0.2", "127.0.0.1"});
        for (int i = 0; i < 200; ++i) {
            // A client per round, some of them destroyed while still connected.
            TcpClient client(loop, resolver, 50ms);
            bool connected = false;
            std::optional<ConnectFailure> failed;
            bool closed = false;
            client.Connected = [&] { connected = true; };
            client.ConnectFailed = [&](ConnectFailure failure) { failed = failure; };
            client.ConnectionClosed = [&](CloseKind) { closed = true; };
            client.Connect(i % 2 == 0 ? "127.0.0.1" : kName, server.Port());
            ASSERT_TRUE(loop.RunUntil([&] { return connected || failed; }, 10s));
            ASSERT_TRUE(connected);
            ASSERT_TRUE(client.SendData("q\r\n"));
            // When i % 4 == 0 the connection is left open, so the next Connect must drop it.
            if (i % 4 != 0) {
                ASSERT_TRUE(loop.RunUntil([&] { return closed; }, 10s));
                client.Disconnect();
            }
            failed.reset();
            // Every address of kName is refused at this port.
            client.Connect(kName, refusing.Port());
            ASSERT_TRUE(loop.RunUntil([&] { return failed.has_value(); }, 10s));
            // Once in 20 rounds, while the listener's queue is full, a hanging connect runs into
            // the 50 ms bound.
            if (hanging.Full() && i % 20 == 0) {
                failed.reset();
                client.Connect("127.0.0.1", hanging.Port());
                ASSERT_TRUE(loop.RunUntil([&] { return failed.has_value(); }, 10s));
                EXPECT_EQ(*failed, ConnectFailure::TimedOut);
            }
            // Left running when the client goes out of scope, so each round also destroys a client
            // mid-connect.
            client.Connect("unknown.example.test", 43);
        }
        // After 200 rounds the loop holds no watch or timer.
        EXPECT_EQ(loop.WatchCount(), 0u);
        EXPECT_EQ(loop.TimerCount(), 0u);
    }
    // Every descriptor opened by the servers, the clients and the loop has been closed.
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

} // namespace
} // namespace whois
