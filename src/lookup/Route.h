#pragma once

#include "lookup/LookupFailure.h"
#include "naming/WhoisQuery.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace whois {

// The steps a lookup's route can take, in the order a reader meets them.
enum class RouteStep {
    Given,       // the port-43 server the user named
    Remembered,  // the port-43 server that answered for this top-level domain before
    Directory,   // the directory's server for the top-level label (<tld>.whois-servers.net)
    Iana,        // IANA's server, when the first server could not be used
    IanaNamed,   // the server IANA's answer named
    Referral,    // the server an answer referred the query to
    RdapFirst,   // RDAP before port 43: asked for alone, or remembered as the way that answers
    RdapInstead, // RDAP in place of a registry's port-43 server that is slow to connect, or
                 // whose answer says next to nothing or limits queries
    RdapAfter,   // RDAP once the port-43 route has ended without an answer
};

// How a lookup ends: exactly one of these.
enum class LookupEnding {
    Answered,  // a record is on display
    NoMatch,   // the registry says it holds no such record
    Limited,   // a server refused to answer for now, and nothing else answered
    Failed,    // nothing answered
    NoService, // the top-level domain has neither a whois server nor RDAP: IANA's record shows
};

// A route remembered for a top-level domain from an earlier lookup.
struct RememberedRoute {
    enum class Kind {
        Port43,    // ask this port-43 server first
        RdapFirst, // ask RDAP first: the registry's port-43 server was too slow
    };
    Kind kind = Kind::Port43;
    std::string server; // for Port43

    bool operator==(const RememberedRoute&) const = default;
};

// Where a route starts and what it may do.
struct RouteStart {
    QueryKind kind = QueryKind::Domain;
    std::string given;                         // asked first when not empty
    std::optional<RememberedRoute> remembered; // for the query's top-level domain
    std::string directory;                     // the directory's server for the query
    std::string iana = "whois.iana.org";
    bool followReferrals = true;
    bool useRdap = true;
    bool rdapOnly = false;
    int maxFollowUps = 5;
};

// What a port-43 answer says, as the lookup read it.
struct Port43Reading {
    enum class Kind { Record, NoMatch, Limited };
    Kind kind = Kind::Record;
    bool nextToNothing = false; // so short it says next to nothing ("TLD is not supported.")
    std::string named;          // the server it names: a referral, or IANA's refer/whois line
    bool ianaOwnRecord = false; // IANA's answer is the queried domain's record itself
};

// The events that move a route on.
namespace route_event {
struct Port43Slow {};   // the port-43 server has not connected within the patience bound
struct Port43Failed {}; // the port-43 server gave no answer
struct Port43Answered { // the port-43 server answered
    Port43Reading reading;
};
struct FollowUpSent {}; // the referral follow-up that an answer made due has left
struct RdapAnswered {   // RDAP gave a record, or the registry's word that there is none
    bool noMatch = false;
};
struct RdapFailed { // RDAP was asked and gave nothing
    bool limited = false;
};
struct RdapUnavailable {}; // no RDAP service serves the query
} // namespace route_event

using RouteEvent =
    std::variant<route_event::Port43Slow, route_event::Port43Failed, route_event::Port43Answered,
                 route_event::FollowUpSent, route_event::RdapAnswered, route_event::RdapFailed,
                 route_event::RdapUnavailable>;

// What the lookup shows after an event.
enum class RouteShow {
    Nothing,
    Answer,        // the port-43 answer that just arrived
    HeldAnswer,    // the registry's short answer held while RDAP was asked
    LimitedAnswer, // the registry's limited answer held, with a line saying it limits queries
    RdapAnswer,    // the RDAP answer
    NoteOnAnswer,  // a line under the answer on display (a registrar that limits queries)
    NoService,     // IANA's record for the top-level domain, after a line saying it has no service
    Failures,      // one line per server that failed, with its reason
};

// What the route remembers for the query's top-level domain.
struct RouteMemory {
    enum class Kind { RememberPort43, RememberRdapFirst, Forget };
    Kind kind = Kind::Forget;
    std::string server; // for RememberPort43
};

// What an event calls for. The lookup carries it out after the route has decided, in this
// order: cancel, remember, hold, show, ask.
struct RouteDecision {
    std::vector<RouteStep> entered;       // the steps taken, in order
    std::optional<std::string> askPort43; // connect to this server for the last port-43 step
    bool armPatience = false;             // with askPort43: report Port43Slow if it is slow
    bool askRdap = false;                 // ask RDAP for the last RDAP step entered
    bool cancelPort43 = false;
    bool cancelRdap = false;
    bool holdAnswer = false; // keep the port-43 answer that arrived; shown later
    // A failure to add to the list: NoServerNamed for IANA's server that just answered,
    // NoRdapService when RDAP only was asked for and none serves the query.
    std::optional<FailureReason> failure;
    RouteShow show = RouteShow::Nothing;
    std::string followUp; // with an answer shown: the referral now due
    std::optional<RouteMemory> memory;
    std::optional<LookupEnding> ending; // the lookup has ended
};

// One lookup's route: which server to ask next, and when the lookup has ended. It knows no
// socket, timer or text of an answer; the lookup reads answers and reports what they say.
// Two contenders may be in flight at once: one port-43 exchange and one RDAP request.
class Route {
  public:
    explicit Route(RouteStart start);

    RouteDecision Begin();
    // Never called after the route has ended; events of a contender not in flight are ignored.
    RouteDecision On(const RouteEvent& event);

    const std::vector<RouteStep>& Path() const { return path_; }
    std::optional<LookupEnding> Ending() const { return ending_; }
    bool Port43InFlight() const { return port43_.has_value(); }
    bool RdapInFlight() const { return rdap_.has_value(); }
    // The port-43 step in flight, and the server asked in it.
    std::optional<RouteStep> Port43Step() const;
    const std::string& Port43Server() const;
    // Servers already asked for this query, in order.
    const std::vector<std::string>& Asked() const { return asked_; }

  private:
    struct InFlight {
        RouteStep step;
        std::string server;
    };
    // What is kept back while RDAP is asked in place of it.
    enum class Held { None, ShortAnswer, LimitedAnswer, IanaNamesNone };

    void Handle(const route_event::Port43Slow&, RouteDecision& d);
    void Handle(const route_event::Port43Failed&, RouteDecision& d);
    void Handle(const route_event::Port43Answered& event, RouteDecision& d);
    void Handle(const route_event::FollowUpSent&, RouteDecision& d);
    void Handle(const route_event::RdapAnswered& event, RouteDecision& d);
    void Handle(const route_event::RdapFailed& event, RouteDecision& d);
    void Handle(const route_event::RdapUnavailable&, RouteDecision& d);

    void Enter(RouteStep step, RouteDecision& d);
    void AskPort43(RouteStep step, const std::string& server, RouteDecision& d);
    void AskRdap(RouteStep step, RouteDecision& d);
    void StartPort43Route(RouteDecision& d);
    void FirstServerFailed(RouteDecision& d);
    void Port43RouteEnded(RouteDecision& d);
    void RdapGaveNothing(RouteDecision& d);
    void Conclude(RouteDecision& d);
    void ShowAnswer(const Port43Reading& reading, const std::string& server, bool follow,
                    LookupEnding ending, RouteShow show, RouteDecision& d);
    void Hold(Held held, const std::string& server, const Port43Reading& reading, RouteDecision& d);
    void CancelRdapInFlight(RouteDecision& d);
    void End(LookupEnding ending, RouteDecision& d);

    // RDAP may yet be asked for this query.
    bool RdapPossible() const;
    bool Asked(const std::string& server) const;

    RouteStart start_;
    std::vector<RouteStep> path_;
    std::vector<std::string> asked_;
    std::optional<InFlight> port43_;
    std::optional<RouteStep> rdap_;
    bool rdapTried_ = false;
    bool rdapUnavailable_ = false;
    bool rdapRemembered_ = false; // RDAP was asked first because it was remembered
    bool port43Slow_ = false;     // a registry's port-43 server was slow; RDAP raced it
    bool directoryFailed_ = false;
    bool sawLimited_ = false;
    int followUps_ = 0;
    std::string dueFollowUp_;
    Held held_ = Held::None;
    std::string heldServer_;
    Port43Reading heldReading_;
    std::optional<LookupEnding> shown_; // what the answer on display amounts to
    std::optional<LookupEnding> ending_;
};

// The step's name for progress reports ("directory", "RDAP instead", ...).
const char* RouteStepName(RouteStep step);
const char* LookupEndingName(LookupEnding ending);
bool IsRdapStep(RouteStep step);

} // namespace whois
