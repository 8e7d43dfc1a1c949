#pragma once

// Lookups from end to end over real sockets: loopback whois servers on one port and
// several loopback addresses stand for the registry, the registrars' and IANA's servers.
#include "lookup/Lookup.h"

#include "lookup/FailureText.h"
#include "net/PollEventLoop.h"
#include "net/TcpClient.h"
#include "support/LoopbackWhoisServer.h"
#include "support/MapResolver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace whois {

using namespace std::chrono_literals;
using test::Answer;
using test::ConnectionScript;
using test::Ending;
using test::LoopbackWhoisServer;
using test::Segment;

inline constexpr char kRegistry[] = "com.whois-servers.net";
inline constexpr char kRegistrar[] = "whois.registrar.test";
inline constexpr char kThird[] = "whois.third.test";
inline constexpr char kRegistryAddress[] = "127.0.0.1";
inline constexpr char kRegistrarAddress[] = "127.0.0.2";
inline constexpr char kThirdAddress[] = "127.0.0.3";
inline constexpr char kIana[] = "whois.iana.org";
inline constexpr char kIanaAddress[] = "127.0.0.4";
inline constexpr char kQuery[] = "shop.example.com";
inline constexpr auto kWait = 5s;
inline constexpr std::chrono::milliseconds kConnectBound = 2s;

// A line the lookup writes for a server, in the window's words (UTF-8).
inline std::string Line(std::string_view server, std::string_view reason)
{
    return std::string(server) + ": " + std::string(reason) + "\n";
}

// An answer of exactly `length` bytes, naming `referral` in its last line when one is given.
inline std::string AnswerOf(std::size_t length, std::string_view referral = {})
{
    std::string tail;
    if (!referral.empty()) {
        tail = "Registrar WHOIS Server: " + std::string(referral) + "\r\n";
    }
    std::string body = "Domain Name: EXAMPLE.COM\r\n";
    body.resize(length > tail.size() ? length - tail.size() : 0, 'x');
    return body + tail;
}

// An answer that goes out only when the test releases it.
inline ConnectionScript HeldAnswer(std::string bytes)
{
    ConnectionScript script = Answer(std::move(bytes));
    script.segments[0].awaitRelease = true;
    return script;
}

// What the lookup told its observer.
class RecordingObserver : public LookupObserver {
  public:
    int started = 0;
    std::vector<std::string> asked; // the servers, and for RDAP the URLs, in order
    std::vector<StepReport> steps;
    std::vector<std::pair<std::string, std::string>> attempts; // server, address
    std::vector<ExchangeReport> ended;
    std::vector<LookupOutcome> finished;

    void LookupStarted(const std::string&) override { ++started; }
    void StepTaken(const StepReport& report) override
    {
        steps.push_back(report);
        if (!report.server.empty()) {
            asked.push_back(report.server);
        }
    }
    void AttemptStarted(const std::string& server, const std::string& address) override
    {
        attempts.emplace_back(server, address);
    }
    void ExchangeEnded(const ExchangeReport& report) override { ended.push_back(report); }
    void LookupFinished(const LookupOutcome& outcome) override { finished.push_back(outcome); }
};

// The window's boxes as a plain object: the result box raises its change event inside every
// write by calling StartFollowUp, as the real box does.
class RecordingBoxes : public LookupBoxes {
  public:
    Text query;
    std::string server; // UTF-8, as the window shows it
    std::string result;
    int serverWrites = 0;
    int resultWrites = 0;
    Lookup* lookup = nullptr;

    std::string queryUtf8; // when set, the box holds letters code page 936 lacks

    Text ReadQueryBox() const override { return query; }
    std::string ReadQueryBoxUtf8() const override
    {
        return queryUtf8.empty() ? LookupBoxes::ReadQueryBoxUtf8() : queryUtf8;
    }
    void WriteServerBox(const std::string& text) override
    {
        server = text;
        ++serverWrites;
    }
    void WriteResultBox(const std::string& text) override
    {
        result = text;
        ++resultWrites;
        if (lookup != nullptr) {
            lookup->StartFollowUp();
        }
    }
};

class LookupTest : public testing::Test {
  protected:
    LookupTest()
    {
        resolver.Add(kRegistry, kRegistryAddress);
        resolver.Add(kRegistrar, kRegistrarAddress);
        resolver.Add(kThird, kThirdAddress);
        resolver.Add(kIana, kIanaAddress);
        boxes.query = kQuery;
        std::remove(routeFile.c_str());
    }
    ~LookupTest() override
    {
        std::remove(routeFile.c_str());
        std::remove((routeFile + ".lock").c_str());
    }

    // The registry listens on an ephemeral port; every other server uses the same port on
    // its own loopback address, since a lookup asks every server on one port.
    LoopbackWhoisServer& Registry(std::vector<ConnectionScript> scripts,
                                  const char* address = kRegistryAddress)
    {
        registry = std::make_unique<LoopbackWhoisServer>(std::move(scripts), port, 30s, address);
        EXPECT_TRUE(registry->Listening());
        return *registry;
    }

    LoopbackWhoisServer& Server(const char* address, std::vector<ConnectionScript> scripts)
    {
        servers.push_back(
            std::make_unique<LoopbackWhoisServer>(std::move(scripts), Port(), 30s, address));
        EXPECT_TRUE(servers.back()->Listening());
        return *servers.back();
    }

    std::uint16_t Port() const { return registry ? registry->Port() : port; }

    void Start(Lookup::Limits limits = {})
    {
        limits.whoisPort = Port();
        limits.bounds.nameLookup = kConnectBound;
        limits.bounds.connect = kConnectBound;
        lookup = std::make_unique<Lookup>(state, client, boxes, loop, limits, &routes, &observer);
        boxes.lookup = lookup.get();
    }

    // The lines the lookup writes under an answer, or in place of one, in the window's words.
    static std::string CutShort(AnswerEnd end, const Lookup::Limits& limits = {})
    {
        FailureBounds bounds;
        bounds.silence = limits.idleTimeout;
        return DescribeCutShort(end, Language::Chinese, bounds) + "\n";
    }

    // Waits until the lookup has ended and told its observer.
    bool Finished(std::size_t count = 1)
    {
        return WaitFor([&] { return observer.finished.size() >= count; });
    }

    Lookup::Limits ShortBounds() const
    {
        Lookup::Limits limits;
        limits.idleTimeout = 300ms;
        return limits;
    }

    bool WaitFor(const std::function<bool()>& done) { return loop.RunUntil(done, kWait); }

    bool ResultShows(const std::string& text)
    {
        return WaitFor([&] { return boxes.result == text; });
    }

    PollEventLoop loop;
    test::MapResolver resolver;
    TcpClient client{loop, resolver, kConnectBound};
    LookupState state;
    RecordingBoxes boxes;
    RecordingObserver observer;
    std::string routeFile =
        testing::TempDir() + "whois-routes-" + std::to_string(::getpid()) + ".tsv";
    RouteCache routes{routeFile};
    std::uint16_t port = 0; // the port every server shares, once the first one has it
    std::unique_ptr<LoopbackWhoisServer> registry;
    std::vector<std::unique_ptr<LoopbackWhoisServer>> servers;
    std::unique_ptr<Lookup> lookup;
};

} // namespace whois
