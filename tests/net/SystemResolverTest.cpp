/*
 * Checks SystemResolver from the loop's side: literal addresses are answered inside Resolve, names
 * come back through the loop, a name answered lately is answered again at once without another
 * lookup, and a name not found is looked up again. Most tests swap the real lookup for SlowLookUp,
 * which parks each worker thread on a shared Gate until the test opens it. While a lookup is
 * parked, the test can check where the answer arrives, what Cancel, Prefetch and a second request
 * do, and how workers are reused. The last tests check that a worker outliving its resolver, or a
 * TcpClient disconnected mid-lookup, leaves no watch, timer, descriptor or callback behind.
 */
#include "net/SystemResolver.h"

#include "RecordingClient.h"
#include "net/PollEventLoop.h"
#include "net/TcpClient.h"
#include "support/CaseName.h"
#include "support/LoopbackWhoisServer.h"
#include "support/OpenDescriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace whois {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// Only names the machine knows without asking a name server.
struct SystemCase : test::NamedCase {
    // Passed to Resolve as is; the ZeroByte case holds 11 bytes with a zero after "localhost", and
    // must fail with NameNotFound instead of resolving as localhost.
    std::string host;
    std::string expected; // an address among the results, or empty for none
    // Compared only when expected is empty; the cases that expect an address leave it
    // value-initialised and it is never checked.
    ConnectFailure failure;
};

class SystemResolverTest : public testing::TestWithParam<SystemCase> {};

TEST_P(SystemResolverTest, AnswersOnTheLoop)
{
    const SystemCase& c = GetParam();
    PollEventLoop loop;
    SystemResolver resolver(loop);
    std::optional<ResolveResult> result;
    // Resolve may call back before it returns, so result is declared first and captured by
    // reference.
    resolver.Resolve(c.host, [&](ResolveResult r) { result = std::move(r); });
    // Literals need no lookup and are answered at once; names come back through the loop.
    const bool literal = c.host == "127.0.0.7" || c.host == "::1";
    // Only the two literal cases may be answered inside Resolve; for a name, result must still be
    // empty until the loop runs.
    EXPECT_EQ(result.has_value(), literal);
    ASSERT_TRUE(loop.RunUntil([&] { return result.has_value(); }, 10s));

    Strings found;
    // NumericAddress turns each address into text so it can be compared with the expected strings.
    std::transform(result->addresses.begin(), result->addresses.end(), std::back_inserter(found),
                   NumericAddress);
    if (c.expected.empty()) {
        EXPECT_TRUE(found.empty());
        EXPECT_EQ(result->failure, c.failure);
    } else {
        // A search, not an equality check: localhost may resolve to several addresses, and only
        // one has to match; the whole list is printed on failure.
        EXPECT_NE(std::find(found.begin(), found.end(), c.expected), found.end())
            << testing::PrintToString(found);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, SystemResolverTest,
                         testing::Values(SystemCase{"Localhost", "localhost", "127.0.0.1", {}},
                                         SystemCase{"DottedAddress", "127.0.0.7", "127.0.0.7", {}},
                                         SystemCase{"Ipv6Address", "::1", "::1", {}},
                                         SystemCase{"Empty", "", "", ConnectFailure::NameNotFound},
                                         SystemCase{"ZeroByte", std::string("localhost\0x", 11), "",
                                                    ConnectFailure::NameNotFound}),
                         test::CaseName());

TEST(SystemResolverMemoryTest, NameResolvedLatelyIsAnsweredAtOnceWithoutAnotherLookup)
{
    PollEventLoop loop;
    // Atomic counters behind shared_ptr, so every copy of the lookup function counts into the same
    // value on whichever thread it runs.
    auto lookUps = std::make_shared<std::atomic<int>>(0);
    auto failures = std::make_shared<std::atomic<int>>(0);
    SystemResolver resolver(loop, [lookUps, failures](const std::string& host) {
        if (host == "missing.test") {
            ++*failures;
            return ResolveResult{{}, ConnectFailure::NameNotFound};
        }
        ++*lookUps;
        // Every name but missing.test is answered with the machine's own localhost addresses, so
        // whois.example.test resolves without asking a name server.
        return SystemResolver::BlockingLookUp("localhost");
    });

    std::optional<ResolveResult> first;
    resolver.Resolve("whois.example.test", [&](ResolveResult r) { first = std::move(r); });
    ASSERT_TRUE(loop.RunUntil([&] { return first.has_value(); }, 10s));
    ASSERT_FALSE(first->addresses.empty());

    std::optional<ResolveResult> second;
    resolver.Resolve("whois.example.test", [&](ResolveResult r) { second = std::move(r); });
    // The remembered answer must be given inside Resolve, with no loop run between.
    ASSERT_TRUE(second.has_value()) << "answered before Resolve returned";
    EXPECT_EQ(second->addresses.size(), first->addresses.size());
    // A single lookup for two requests shows the second answer came from memory.
    EXPECT_EQ(lookUps->load(), 1);

    // A name that was not found is looked up again: it may exist by now.
    for (int i = 0; i < 2; ++i) {
        std::optional<ResolveResult> missing;
        resolver.Resolve("missing.test", [&](ResolveResult r) { missing = std::move(r); });
        ASSERT_TRUE(loop.RunUntil([&] { return missing.has_value(); }, 10s));
    }
    // Two requests for missing.test gave two lookups: a failure is not remembered.
    EXPECT_EQ(failures->load(), 2);
}

// A lookup function that blocks its worker thread until the test opens the gate (or 5 s
// pass), answering every name with 127.0.0.1. It notes the threads it ran on.
struct Gate {
    // Guards every field below; changed is notified on each change to open, started or finished,
    // and all waits use a predicate.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int started = 0;
    int finished = 0;
    std::vector<std::thread::id> threads;

    // Sets open under the lock, then wakes every waiting worker and test thread.
    void Open()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }

    // False if count is not reached within 5 s, so a stuck worker fails the test instead of
    // hanging it.
    bool WaitForFinished(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return finished >= count; });
    }

    bool WaitForStarted(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return started >= count; });
    }
};

// Each call records its thread and counts itself started before it waits, so WaitForStarted(n)
// tells the test n lookups are parked inside this function; the 5 s bound lets a worker finish
// even when the gate is never opened.
SystemResolver::LookUpFunction SlowLookUp(const std::shared_ptr<Gate>& gate)
{
    return [gate](const std::string&) {
        std::unique_lock lock(gate->mutex);
        gate->threads.push_back(std::this_thread::get_id());
        ++gate->started;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, 5s, [&] { return gate->open; });
        ++gate->finished;
        gate->changed.notify_all();
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ResolveResult result;
        result.addresses.resize(1);
        std::memcpy(&result.addresses[0].address, &peer, sizeof peer);
        result.addresses[0].length = sizeof peer;
        return result;
    };
}

class SystemResolverWorkerTest : public testing::Test {
  protected:
    // Shared so that the copies held by lookup functions keep the gate alive after a test drops
    // its own reference.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    PollEventLoop loop;
};

TEST_F(SystemResolverWorkerTest, LooksUpOnAWorkerAndAnswersOnTheLoopThread)
{
    SystemResolver resolver(loop, SlowLookUp(gate));
    std::optional<std::thread::id> answeredOn;
    Strings addresses;
    resolver.Resolve("slow.example.test", [&](ResolveResult result) {
        answeredOn = std::this_thread::get_id();
        addresses.push_back(NumericAddress(result.addresses.at(0)));
    });
    // Waits for the worker to be parked, so the 50 ms run below happens while the lookup is
    // certainly still blocked.
    ASSERT_TRUE(gate->WaitForStarted(1));
    loop.RunFor(50ms);
    EXPECT_FALSE(answeredOn.has_value());
    gate->Open();
    ASSERT_TRUE(loop.RunUntil([&] { return answeredOn.has_value(); }, 10s));

    // The callback ran on the test thread, which runs the loop, while the lookup ran on another
    // thread.
    EXPECT_EQ(*answeredOn, std::this_thread::get_id());
    EXPECT_NE(gate->threads.at(0), std::this_thread::get_id());
    EXPECT_EQ(addresses, Strings({"127.0.0.1"}));
}

TEST_F(SystemResolverWorkerTest, CancelledRequestsNeverCallBack)
{
    SystemResolver resolver(loop, SlowLookUp(gate));
    Strings answered;
    const auto first =
        resolver.Resolve("first.example.test", [&](ResolveResult) { answered.push_back("first"); });
    resolver.Resolve("second.example.test", [&](ResolveResult) { answered.push_back("second"); });
    const auto third =
        resolver.Resolve("third.example.test", [&](ResolveResult) { answered.push_back("third"); });
    // All three lookups are parked, so cancelling first hits a request whose worker is still
    // blocked.
    ASSERT_TRUE(gate->WaitForStarted(3));
    // One cancelled while its worker is still blocked, one once its worker has answered but
    // before the loop delivered the answer.
    resolver.Cancel(first);
    gate->Open();
    // Three finished means third's worker has already returned its answer, but the loop has not
    // run, so Cancel(third) hits the answered-but-undelivered state.
    ASSERT_TRUE(gate->WaitForFinished(3));
    resolver.Cancel(third);
    // Gives the loop time to deliver any answer that would still arrive.
    loop.RunFor(200ms);

    EXPECT_EQ(answered, Strings({"second"}));
}

// A worker that has answered takes the next name; names asked for together each get a
// worker of their own, so none waits behind another.
TEST_F(SystemResolverWorkerTest, WorkersAreReusedButNeverShared)
{
    SystemResolver resolver(loop, SlowLookUp(gate));
    int answered = 0;
    for (const char* name : {"one.example.test", "two.example.test"}) {
        resolver.Resolve(name, [&](ResolveResult) { ++answered; });
    }
    // Had both names shared one worker, the second lookup could not start before the first
    // returned, which waits on the gate, so started would stay 1 and this wait would time out.
    ASSERT_TRUE(gate->WaitForStarted(2)) << "a name waited for a worker that was busy";
    gate->Open();
    ASSERT_TRUE(loop.RunUntil([&] { return answered == 2; }, 10s));

    resolver.Resolve("three.example.test", [&](ResolveResult) { ++answered; });
    ASSERT_TRUE(loop.RunUntil([&] { return answered == 3; }, 10s));
    const std::vector<std::thread::id> threads = gate->threads;
    EXPECT_NE(threads.at(0), threads.at(1));
    // The third lookup ran on one of the two earlier threads, so an idle worker was reused.
    EXPECT_TRUE(threads.at(2) == threads.at(0) || threads.at(2) == threads.at(1));
}

// A name asked for ahead is looked up once: a request made while that lookup runs waits for
// it, and one made after it is answered at once. Literals need no lookup ahead.
TEST_F(SystemResolverWorkerTest, NameAskedForAheadIsLookedUpOnce)
{
    SystemResolver resolver(loop, SlowLookUp(gate));
    // A literal starts no lookup, so started counts only ahead.example.test here and below.
    resolver.Prefetch("127.0.0.1");
    resolver.Prefetch("ahead.example.test");
    // A second prefetch of the same name must not start another lookup.
    resolver.Prefetch("ahead.example.test");
    ASSERT_TRUE(gate->WaitForStarted(1));
    std::optional<ResolveResult> waited;
    resolver.Resolve("ahead.example.test", [&](ResolveResult r) { waited = std::move(r); });
    loop.RunFor(50ms);
    // The request waits for the running prefetch instead of answering or starting its own lookup.
    EXPECT_FALSE(waited.has_value());
    gate->Open();
    ASSERT_TRUE(loop.RunUntil([&] { return waited.has_value(); }, 10s));
    EXPECT_EQ(NumericAddress(waited->addresses.at(0)), "127.0.0.1");

    bool atOnce = false;
    resolver.Resolve("ahead.example.test", [&](ResolveResult) { atOnce = true; });
    // Answered inside Resolve, from the answer the prefetch brought.
    EXPECT_TRUE(atOnce);
    loop.RunFor(50ms);
    EXPECT_EQ(gate->started, 1);
}

TEST_F(SystemResolverWorkerTest, WorkerOutlivingTheResolverTouchesNothingOfIt)
{
    bool answered = false;
    std::weak_ptr<Gate> watcher = gate;
    // Counted before the resolver exists, so the resolver's own descriptors must be gone after it
    // is destroyed.
    const std::size_t descriptors = test::OpenDescriptorCount();
    {
        SystemResolver resolver(loop, SlowLookUp(gate));
        resolver.Resolve("slow.example.test", [&](ResolveResult) { answered = true; });
        ASSERT_TRUE(gate->WaitForStarted(1));
    }
    // Destruction drops the resolver's watches and descriptors at once, while its worker is still
    // parked.
    EXPECT_EQ(loop.WatchCount(), 0u);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    gate->Open();
    // Leaves the worker's copy of the lookup function as the only owner of the gate, so watcher
    // expires only once that worker is done.
    gate.reset();
    // The worker's copy of the function, and with it the gate, goes when the thread ends.
    ASSERT_TRUE(loop.RunUntil([&] { return watcher.expired(); }, 10s));
    // The answer of the abandoned lookup is never delivered.
    EXPECT_FALSE(answered);
}

// The program's case: a client whose name takes long to resolve connects once it has, and
// the loop dispatches all the while.
TEST_F(SystemResolverWorkerTest, LoopKeepsDispatchingWhileANameResolves)
{
    test::LoopbackWhoisServer server({test::Silent()});
    SystemResolver resolver(loop, SlowLookUp(gate));
    TcpClient client(loop, resolver, 10s);
    bool connected = false;
    client.Connected = [&] { connected = true; };

    const auto start = std::chrono::steady_clock::now();
    client.Connect("slow.example.test", server.Port());
    // Connect returns at once: the lookup does not block the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
    test::Ticker ticker(loop, 10ms);
    loop.RunFor(500ms);
    // 500 ms at 10 ms could give about 50 firings; requiring 15 and no gap of 200 ms fails if the
    // loop stalled on the lookup.
    EXPECT_GE(ticker.Count(), 15);
    EXPECT_LT(ticker.LongestGap(), 200ms);
    // The gate is still shut, so the client is still waiting for its name.
    EXPECT_TRUE(client.IsConnecting());

    gate->Open();
    ASSERT_TRUE(loop.RunUntil([&] { return connected; }, 10s));
    // The address SlowLookUp answers with.
    EXPECT_EQ(client.PeerAddress(), "127.0.0.1");
}

TEST_F(SystemResolverWorkerTest, DisconnectDuringTheLookupRaisesNothing)
{
    SystemResolver resolver(loop, SlowLookUp(gate));
    TcpClient client(loop, resolver, 10s);
    int events = 0;
    client.Connected = [&] { ++events; };
    client.ConnectFailed = [&](ConnectFailure) { ++events; };
    const std::size_t descriptors = test::OpenDescriptorCount();

    client.Connect("slow.example.test", 43);
    ASSERT_TRUE(gate->WaitForStarted(1));
    // Disconnects while the worker is still parked in the lookup.
    client.Disconnect();
    gate->Open();
    // Gives the released worker's answer time to reach the loop, where the client must ignore it.
    loop.RunFor(300ms);

    // No callback ran, and no socket or timer outlived the disconnect.
    EXPECT_EQ(events, 0);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
    EXPECT_EQ(loop.TimerCount(), 0u);
}

} // namespace
} // namespace whois
