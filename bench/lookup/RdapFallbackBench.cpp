// A domain whose registry's port-43 server drops connection attempts, while its RDAP server
// answers: the time from the query command to the RDAP record on display, and for the next
// lookup, which remembers to go to RDAP first. Everything runs on loopback.
#include "lookup/LookupSession.h"
#include "net/PollEventLoop.h"
#include "rdap/RdapBootstrap.h"
#include "support/FullBacklogListener.h"
#include "support/LoopbackHttpsServer.h"
#include "support/MapResolver.h"
#include "support/TestCertificateAuthority.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace whois {
namespace {

using Clock = std::chrono::steady_clock;

// The query is fixed. A follow-up starts after each result only once session has been set, which
// happens after the session is constructed.
class HeadlessBoxes : public LookupBoxes {
  public:
    Text query = "example.test";
    LookupSession* session = nullptr;
    Text ReadQueryBox() const override { return query; }
    void WriteServerBox(const std::string&) override {}
    void WriteResultBox(const std::string&) override
    {
        if (session != nullptr) {
            session->StartFollowUp();
        }
    }
};

// Keeps the last outcome. Lookup resets it before each query so that an earlier outcome cannot end
// the wait.
class Finish : public LookupObserver {
  public:
    std::optional<LookupOutcome> outcome;
    void LookupFinished(const LookupOutcome& finished) override { outcome = finished; }
};

// A domain bootstrap document that maps the "test" label to the given base URL.
std::string Bootstrap(const std::string& base)
{
    return R"({"version": "1.0", "publication": "2099-01-01T00:00:00Z", "services": [[["test"], [")" +
           base + R"("]]]})";
}

// The domain object the HTTPS server returns for example.test.
const std::string kRecord = R"({"objectClassName": "domain", "ldhName": "example.test",
    "status": ["active"], "nameservers": [{"objectClassName": "nameserver",
    "ldhName": "ns1.example.test"}]})";

// One lookup from the query command to the record on display, in seconds; or a failure.
double Lookup(LookupSession& session, PollEventLoop& loop, Finish& finish)
{
    finish.outcome.reset();
    const auto started = Clock::now();
    session.RunQuery();
    // When the thirty seconds pass, outcome stays empty and Lookup returns -1.
    loop.RunUntil([&] { return finish.outcome.has_value(); }, std::chrono::seconds{30});
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Only an answered outcome that carries non-empty JSON counts as a success.
    return finish.outcome && finish.outcome->ending == LookupEnding::Answered && !finish.outcome->json.empty() ? seconds
                                                                                       : -1;
}

void BM_Port43DropsConnectionsRdapAnswers(benchmark::State& state)
{
    test::FullBacklogListener hanging;
    test::TestCertificateAuthority authority;
    test::LoopbackHttpsServer rdap(authority.Issue({"127.0.0.1"}), std::chrono::seconds{600});
    if (!hanging.Full() || !rdap.Listening()) {
        state.SkipWithError("no hanging listener or no HTTPS server");
        return;
    }
    rdap.Serve("/rdap/domain/example.test", test::Respond(200, kRecord));
    const std::string routes =
        (std::filesystem::temp_directory_path() / "whois-rdap-bench-routes.tsv").string();

    double rememberedTotal = 0;
    for (auto _ : state) {
        // Removing the route file at each iteration's start makes every first lookup go to port 43
        // again. The second lookup in the same iteration uses the route the first one saved.
        std::filesystem::remove(routes);
        PollEventLoop loop;
        test::MapResolver resolver;
        // The port-43 name resolves to the hanging listener's address, and whoisPort below points
        // at its port.
        resolver.Add("test.whois-servers.net", "127.0.0.1");
        LookupState lookupState;
        HeadlessBoxes boxes;
        Finish finish;
        LookupSession::Options options = LookupSession::ProgramOptions("whois-desktop");
        options.limits.whoisPort = hanging.Port();
        options.routeCacheFile = routes;
        // The session trusts the test authority's CA file, which signed the HTTPS server's
        // certificate.
        options.rdap.caFile = authority.CaFile();
        RdapDirectory directory(std::span<const RdapOverride>{});
        directory.Replace(*RdapBootstrap::Parse(RdapRegistry::Domain,
                                                Bootstrap(rdap.Url("/rdap/", "127.0.0.1"))));
        options.rdapDirectory = std::move(directory);
        LookupSession session(loop, resolver, lookupState, boxes, &finish, std::move(options));
        boxes.session = &session;

        const double first = Lookup(session, loop, finish);
        const double remembered = Lookup(session, loop, finish);
        if (first < 0 || remembered < 0) {
            state.SkipWithError("the RDAP record was not shown");
            return;
        }
        // Manual time is the first lookup alone. The remembered lookups are summed and reported as
        // an average per iteration in milliseconds through kAvgIterations.
        state.SetIterationTime(first);
        rememberedTotal += remembered;
    }
    std::filesystem::remove(routes);
    state.counters["remembered_ms"] =
        benchmark::Counter(rememberedTotal * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Port43DropsConnectionsRdapAnswers)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace whois

BENCHMARK_MAIN();
