#pragma once

#include "lookup/LookupFailure.h"
#include "lookup/Route.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace whois {

// The protocol an answer came by.
enum class Protocol { Port43, Rdap };

// A step of the route as it is taken: the server asked, or for RDAP the URL.
struct StepReport {
    RouteStep step = RouteStep::Directory;
    std::string server;  // the host asked (RDAP: the URL asked first, or empty without service)
    std::string request; // port 43: the line sent, without its line end
};

// One exchange with one server, as it ended.
struct ExchangeReport {
    RouteStep step = RouteStep::Directory;
    std::string server;
    std::string address; // the address connected to, when a connection was made
    std::size_t bytes = 0;
    std::chrono::milliseconds elapsed{};
    std::optional<ServerFailure> failure;       // no record from it, and why
    AnswerEnd end = AnswerEnd::Closed;          // how the answer ended, when there was one
    std::optional<Port43Reading::Kind> reading; // port 43: what the answer was read as
    std::string notFollowed; // a referral the answer named that is no host name, not followed
};

// What a lookup ended with.
struct LookupOutcome {
    LookupEnding ending = LookupEnding::Failed;
    Protocol protocol = Protocol::Port43; // of the answer on display
    std::string server; // the server box: whose answer is on display, or the last one tried
    std::string text;   // the result box, in UTF-8, as shown (the window's language)
    std::string answer; // the answer on display, decoded to UTF-8 (RDAP: as whois-style text)
    std::string json;   // when the answer came over RDAP, its JSON as received
    AnswerEnd end = AnswerEnd::Closed;
    std::vector<ServerFailure> failures; // every server that gave no record, in order
    std::vector<RouteStep> path;         // the steps taken
    // When the answer on display is a registrar's: the registry's, which named it.
    std::string registryServer;
    std::string registryAnswer; // decoded to UTF-8
    std::string registryJson;   // over RDAP
    // Limited: the limiting server's failure. A record shown with a line under it (a
    // registrar that limits or fails): that failure.
    std::optional<ServerFailure> note;
};

// Progress and the end of lookups, for front ends. Every call comes from the event loop's
// thread; none comes for a lookup that a new query abandoned.
class LookupObserver {
  public:
    virtual ~LookupObserver() = default;
    virtual void LookupStarted(const std::string& /*request*/) {}
    virtual void StepTaken(const StepReport& /*report*/) {}
    // A connection attempt to one address of the server being asked.
    virtual void AttemptStarted(const std::string& /*server*/, const std::string& /*address*/) {}
    virtual void ExchangeEnded(const ExchangeReport& /*report*/) {}
    // The lookup waits for leave to connect to `server`, which keeps its query limits, or
    // no longer waits.
    virtual void Paced(const std::string& /*server*/, bool /*waiting*/) {}
    virtual void LookupFinished(const LookupOutcome& /*outcome*/) {}
};

} // namespace whois
