// Names looked up on the loop with c-ares: against a name server on loopback and a hosts
// file of the test's own.
#include "net/AresResolver.h"

#include "LoopbackNameServer.h"
#include "net/PollEventLoop.h"
#include "support/CaseName.h"
#include "support/OpenDescriptors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace whois {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

Strings Sorted(const ResolveResult& result)
{
    Strings found;
    std::transform(result.addresses.begin(), result.addresses.end(), std::back_inserter(found),
                   NumericAddress);
    std::sort(found.begin(), found.end());
    return found;
}

test::LoopbackNameServer::Entry Addresses(Strings ipv4, Strings ipv6 = {})
{
    return {std::move(ipv4), std::move(ipv6)};
}

class AresResolverTest : public testing::Test {
  protected:
    AresResolverTest()
    {
        std::ofstream(hostsFile_) << "127.0.0.5 listed.test\n::1 listed.test\n";
        ::setenv("CARES_HOSTS", hostsFile_.c_str(), 1);
    }
    ~AresResolverTest() override
    {
        ::unsetenv("CARES_HOSTS");
        std::remove(hostsFile_.c_str());
    }

    // Asks only the test's name server, or only the test's hosts file with "f".
    std::unique_ptr<AresResolver> Make(const test::LoopbackNameServer& server,
                                       std::string order = "b")
    {
        AresResolver::Settings settings;
        settings.servers = server.Address();
        settings.order = std::move(order);
        settings.hostsFromEnvironment = true;
        settings.timeout = 200ms;
        settings.tries = 1;
        return std::make_unique<AresResolver>(loop_, settings);
    }

    std::optional<ResolveResult> ResolveNow(Resolver& resolver, const std::string& host,
                                            bool* atOnce = nullptr)
    {
        std::optional<ResolveResult> result;
        resolver.Resolve(host, [&result](ResolveResult r) { result = std::move(r); });
        if (atOnce != nullptr) {
            *atOnce = result.has_value();
        }
        loop_.RunUntil([&] { return result.has_value(); }, 5s);
        return result;
    }

    PollEventLoop loop_;
    test::LoopbackNameServer server_{{{"both.test", Addresses({"192.0.2.1"}, {"2001:db8::1"})},
                                      {"v4.test", Addresses({"192.0.2.2", "192.0.2.3"})},
                                      {"empty.test", Addresses({})}}};
    std::string hostsFile_ = "/tmp/ares-resolver-test-hosts-" + std::to_string(::getpid());
};

struct NameCase : test::NamedCase {
    std::string host;
    std::string order;
    Strings expected; // sorted; empty: the failure
    ConnectFailure failure;
};

class AresResolverNameTest : public AresResolverTest,
                             public testing::WithParamInterface<NameCase> {};

TEST_P(AresResolverNameTest, AnswersFromTheLoop)
{
    const NameCase& c = GetParam();
    const auto resolver = Make(server_, c.order);
    bool atOnce = true;
    const std::optional<ResolveResult> result = ResolveNow(*resolver, c.host, &atOnce);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(atOnce) << "a name is answered from the loop, never within Resolve";
    EXPECT_EQ(Sorted(*result), c.expected);
    if (c.expected.empty()) {
        EXPECT_EQ(result->failure, c.failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, AresResolverNameTest,
    testing::Values(
        NameCase{{"BothFamilies"}, "both.test", "b", {"192.0.2.1", "2001:db8::1"}, {}},
        NameCase{{"Ipv4Only"}, "v4.test", "b", {"192.0.2.2", "192.0.2.3"}, {}},
        NameCase{{"Unknown"}, "missing.test", "b", {}, ConnectFailure::NameNotFound},
        NameCase{{"NoRecords"}, "empty.test", "b", {}, ConnectFailure::NoAddress},
        NameCase{{"HostsFile"}, "listed.test", "f", {"127.0.0.5", "::1"}, {}},
        NameCase{{"NotInHostsFile"}, "both.test", "f", {}, ConnectFailure::NameNotFound},
        NameCase{{"HostsFileBeforeNameServer"}, "listed.test", "fb", {"127.0.0.5", "::1"}, {}},
        NameCase{{"Empty"}, "", "b", {}, ConnectFailure::NameNotFound},
        NameCase{
            {"ZeroByte"}, std::string("both.test\0x", 11), "b", {}, ConnectFailure::NameNotFound}),
    test::CaseName());

TEST_F(AresResolverTest, LiteralIsAnsweredAtOnce)
{
    const auto resolver = Make(server_);
    bool atOnce = false;
    const std::optional<ResolveResult> result = ResolveNow(*resolver, "192.0.2.9", &atOnce);
    EXPECT_TRUE(atOnce);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Sorted(*result), Strings{"192.0.2.9"});
}

TEST_F(AresResolverTest, SilentNameServerFailsWithinItsBound)
{
    test::LoopbackNameServer silent({{"both.test", Addresses({"192.0.2.1"})}}, true);
    const auto resolver = Make(silent);
    const std::optional<ResolveResult> result = ResolveNow(*resolver, "both.test");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->addresses.empty());
    EXPECT_EQ(result->failure, ConnectFailure::ResolverFailed);
    EXPECT_GE(silent.Questions("both.test"), 1);
}

TEST_F(AresResolverTest, NameServerThatRefusesIsAFailureOfTheLookupNotOfTheName)
{
    int closedPort = 0;
    {
        const test::LoopbackNameServer gone({});
        closedPort = std::stoi(gone.Address().substr(gone.Address().rfind(':') + 1));
    }
    AresResolver::Settings settings;
    settings.servers = "127.0.0.1:" + std::to_string(closedPort);
    settings.order = "b";
    settings.timeout = 200ms;
    settings.tries = 1;
    AresResolver resolver(loop_, settings);
    const std::optional<ResolveResult> result = ResolveNow(resolver, "both.test");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->addresses.empty());
    EXPECT_EQ(result->failure, ConnectFailure::ResolverFailed);
}

TEST_F(AresResolverTest, NameIsAskedOnceAndRemembered)
{
    const auto resolver = Make(server_);
    resolver->Prefetch("both.test");
    std::optional<ResolveResult> first;
    std::optional<ResolveResult> second;
    resolver->Resolve("both.test", [&](ResolveResult r) { first = std::move(r); });
    resolver->Resolve("both.test", [&](ResolveResult r) { second = std::move(r); });
    ASSERT_TRUE(loop_.RunUntil([&] { return first && second; }, 5s));
    EXPECT_EQ(Sorted(*first), Sorted(*second));
    const int asked = server_.Questions("both.test");
    EXPECT_EQ(asked, 2) << "one question for each family, for three requests";

    bool atOnce = false;
    const std::optional<ResolveResult> again = ResolveNow(*resolver, "both.test", &atOnce);
    EXPECT_TRUE(atOnce) << "remembered";
    EXPECT_EQ(Sorted(*again), Sorted(*first));
    EXPECT_EQ(server_.Questions("both.test"), asked);
}

TEST_F(AresResolverTest, CancelledRequestNeverCallsBack)
{
    const auto resolver = Make(server_);
    bool called = false;
    std::optional<ResolveResult> other;
    const Resolver::RequestId id =
        resolver->Resolve("both.test", [&](ResolveResult) { called = true; });
    resolver->Resolve("v4.test", [&](ResolveResult r) { other = std::move(r); });
    resolver->Cancel(id);
    ASSERT_TRUE(loop_.RunUntil([&] { return other.has_value(); }, 5s));
    loop_.RunUntil([] { return false; }, 100ms);
    EXPECT_FALSE(called);
}

TEST_F(AresResolverTest, CallbackMayDestroyTheResolver)
{
    auto resolver = Make(server_);
    int calls = 0;
    const auto destroy = [&](ResolveResult) {
        ++calls;
        resolver.reset();
    };
    resolver->Resolve("both.test", destroy);
    resolver->Resolve("both.test", destroy);
    ASSERT_TRUE(loop_.RunUntil([&] { return resolver == nullptr; }, 5s));
    loop_.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(calls, 1);
}

TEST_F(AresResolverTest, ResolverGoneWithAQuestionOutstandingLeavesNothingBehind)
{
    test::LoopbackNameServer silent({}, true);
    const std::size_t before = test::OpenDescriptorCount();
    bool called = false;
    {
        const auto resolver = Make(silent);
        resolver->Resolve("both.test", [&](ResolveResult) { called = true; });
        loop_.RunUntil([&] { return silent.Questions("both.test") > 0; }, 5s);
    }
    loop_.RunUntil([] { return false; }, 300ms);
    EXPECT_FALSE(called);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

} // namespace
} // namespace whois
