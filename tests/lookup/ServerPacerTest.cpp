// Connections paced per server host, on a clock the test moves.
#include "lookup/ServerPacer.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace whois {
namespace {

using namespace std::chrono_literals;

class ServerPacerTest : public testing::Test {
  protected:
    // Asks for `count` connections to `host`; each one, once granted, is noted with its time.
    std::vector<ServerPacer::Ticket> Ask(const std::string& host, int count)
    {
        std::vector<ServerPacer::Ticket> tickets;
        for (int i = 0; i < count; ++i) {
            tickets.push_back(pacer.Acquire(host, [this, host] {
                granted.push_back({host, clock.Now() - start});
            }));
        }
        return tickets;
    }

    // The same for connections that each end 1 ms after they start.
    void AskBriefly(const std::string& host, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto ticket = std::make_shared<ServerPacer::Ticket>(0);
            *ticket = pacer.Acquire(host, [this, host, ticket] {
                granted.push_back({host, clock.Now() - start});
                clock.StartTimer(1ms, [this, ticket] { pacer.Release(*ticket); });
            });
        }
    }

    // The times (since the start) at which `host` was granted connections.
    std::vector<std::chrono::milliseconds> TimesOf(const std::string& host) const
    {
        std::vector<std::chrono::milliseconds> times;
        for (const auto& [name, at] : granted) {
            if (name == host) {
                times.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at));
            }
        }
        return times;
    }

    test::ManualClock clock;
    std::map<std::string, std::vector<RateLimit>> published;
    ServerPacer pacer{clock,
                      [this](const std::string& host) {
                          const auto found = published.find(host);
                          return found == published.end() ? std::vector<RateLimit>{}
                                                          : found->second;
                      },
                      [this] { return clock.Now(); }};
    test::ManualClock::Clock::time_point start = clock.Now();
    std::vector<std::pair<std::string, test::ManualClock::Clock::duration>> granted;
};

TEST_F(ServerPacerTest, AtMostTwoConnectionsAtOnceToOneHost)
{
    const auto tickets = Ask("whois.example", 4);
    EXPECT_EQ(granted.size(), 2u);
    EXPECT_EQ(pacer.Waiting(), 2u);
    pacer.Release(tickets[0]);
    EXPECT_EQ(granted.size(), 3u);
    pacer.Cancel(tickets[3]); // a waiting ticket dropped is never granted
    pacer.Release(tickets[1]);
    pacer.Release(tickets[2]);
    EXPECT_EQ(granted.size(), 3u);
    EXPECT_EQ(pacer.Active(), 0u);
    EXPECT_EQ(pacer.Waiting(), 0u);
}

TEST_F(ServerPacerTest, PublishedLimitsAreKept)
{
    published["whois.eu"] = {{15, 60s}};
    published["whois.nic.uk"] = {{5, 1s}, {8, 1h}};
    AskBriefly("whois.eu", 20);
    AskBriefly("whois.nic.uk", 20);
    clock.Advance(3h);
    const auto eu = TimesOf("whois.eu");
    ASSERT_EQ(eu.size(), 20u);
    EXPECT_LT(eu[14], 1s) << "15 within the first minute";
    EXPECT_GE(eu[15], 60s) << "the 16th waits for the first to leave the minute";
    EXPECT_LE(eu[15], 61s);
    const auto uk = TimesOf("whois.nic.uk");
    ASSERT_EQ(uk.size(), 20u);
    EXPECT_LT(uk[4], 1s);
    EXPECT_GE(uk[5], 1s) << "five a second";
    EXPECT_GE(uk[8], 1h) << "eight an hour";
    for (std::size_t i = 1; i < uk.size(); ++i) {
        EXPECT_LE(uk[i - 1], uk[i]);
    }
}

TEST_F(ServerPacerTest, RefusalPausesTheHostForItsWaitThenSpacesItsConnections)
{
    const auto first = Ask("whois.nic.be", 1);
    pacer.Release(first[0], true, 50s);
    const auto later = Ask("whois.nic.be", 3);
    const auto other = Ask("whois.other", 1);
    EXPECT_EQ(TimesOf("whois.other"), std::vector<std::chrono::milliseconds>{0ms})
        << "another host never waits for this one";
    clock.Advance(49s);
    EXPECT_EQ(TimesOf("whois.nic.be").size(), 1u);
    clock.Advance(1s);
    ASSERT_EQ(TimesOf("whois.nic.be").size(), 2u);
    EXPECT_EQ(TimesOf("whois.nic.be")[1], 50s);
    // One at a time from now on, 50 s apart.
    pacer.Release(later[0]);
    clock.Advance(10s);
    EXPECT_EQ(TimesOf("whois.nic.be").size(), 2u);
    clock.Advance(40s);
    EXPECT_EQ(TimesOf("whois.nic.be").back(), 100s);
    pacer.Release(later[1]);
    pacer.Release(later[2]);
    pacer.Release(other[0]);
}

TEST_F(ServerPacerTest, RefusalWithoutAStatedWaitPausesTenSeconds)
{
    const auto first = Ask("whois.example", 1);
    pacer.Release(first[0], true);
    Ask("whois.example", 1);
    clock.Advance(9999ms);
    EXPECT_EQ(granted.size(), 1u);
    clock.Advance(1ms);
    EXPECT_EQ(granted.size(), 2u);
}

} // namespace
} // namespace whois

namespace whois {
namespace {

// A server counts a query when it arrives: a request that leaves late (its name looked up,
// its connection made) moves the window on.
TEST_F(ServerPacerTest, LimitsCountFromWhenTheRequestLeft)
{
    published["whois.nic.be"] = {{1, 1s}};
    const auto first = Ask("whois.nic.be", 1);
    Ask("whois.nic.be", 1);
    clock.Advance(400ms);
    pacer.Sent(first[0], clock.Now());
    pacer.Release(first[0]);
    clock.Advance(1099ms);
    EXPECT_EQ(granted.size(), 1u) << "the window runs from 400 ms";
    clock.Advance(1ms);
    ASSERT_EQ(granted.size(), 2u);
    EXPECT_EQ(TimesOf("whois.nic.be")[1], 1500ms) << "the second a second and a margin later";
}

} // namespace
} // namespace whois
