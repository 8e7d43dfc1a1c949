#include "lookup/Route.h"

#include <algorithm>

namespace whois {
namespace {

// A referral this short names no server.
constexpr std::size_t kReferralLengthLimit = 5;

// A registry's own port-43 server, as opposed to IANA's signpost or a registrar's server.
bool IsRegistryStep(RouteStep step)
{
    return step == RouteStep::Given || step == RouteStep::Remembered ||
           step == RouteStep::Directory || step == RouteStep::IanaNamed;
}

} // namespace

Route::Route(RouteStart start) : start_(std::move(start)) {}

RouteDecision Route::Begin()
{
    RouteDecision d;
    if (start_.rdapOnly) {
        AskRdap(RouteStep::RdapFirst, d);
        return d;
    }
    if (start_.kind == QueryKind::Domain && start_.useRdap && start_.given.empty() &&
        start_.remembered && start_.remembered->kind == RememberedRoute::Kind::RdapFirst) {
        rdapRemembered_ = true;
        AskRdap(RouteStep::RdapFirst, d);
        return d;
    }
    StartPort43Route(d);
    return d;
}

RouteDecision Route::On(const RouteEvent& event)
{
    RouteDecision d;
    if (!ending_) {
        std::visit([this, &d](const auto& e) { Handle(e, d); }, event);
    }
    return d;
}

std::optional<RouteStep> Route::Port43Step() const
{
    return port43_ ? std::optional<RouteStep>(port43_->step) : std::nullopt;
}

const std::string& Route::Port43Server() const
{
    static const std::string none;
    return port43_ ? port43_->server : none;
}

// The first port-43 server: the one given, the one remembered, or the directory's.
void Route::StartPort43Route(RouteDecision& d)
{
    const bool tld = start_.kind == QueryKind::Domain || start_.kind == QueryKind::TopLevelDomain;
    if (!start_.given.empty()) {
        AskPort43(RouteStep::Given, start_.given, d);
    } else if (tld && start_.remembered &&
               start_.remembered->kind == RememberedRoute::Kind::Port43 &&
               !start_.remembered->server.empty()) {
        AskPort43(RouteStep::Remembered, start_.remembered->server, d);
    } else if (!start_.directory.empty()) {
        AskPort43(RouteStep::Directory, start_.directory, d);
    } else {
        // The directory names no server for addresses and AS numbers: IANA's says who holds
        // them.
        AskPort43(RouteStep::Iana, start_.iana, d);
    }
}

void Route::Enter(RouteStep step, RouteDecision& d)
{
    path_.push_back(step);
    d.entered.push_back(step);
}

void Route::AskPort43(RouteStep step, const std::string& server, RouteDecision& d)
{
    Enter(step, d);
    asked_.push_back(server);
    port43_ = InFlight{step, server};
    d.askPort43 = server;
    // A registry's server that does not connect soon races RDAP, which may hold the record.
    d.armPatience = IsRegistryStep(step) && start_.kind == QueryKind::Domain && RdapPossible();
}

void Route::AskRdap(RouteStep step, RouteDecision& d)
{
    Enter(step, d);
    rdap_ = step;
    rdapTried_ = true;
    d.askRdap = true;
}

bool Route::RdapPossible() const
{
    const bool servable = start_.kind == QueryKind::Domain || start_.kind == QueryKind::IpAddress ||
                          start_.kind == QueryKind::IpPrefix || start_.kind == QueryKind::AsNumber;
    return servable && start_.useRdap && !rdapTried_;
}

bool Route::Asked(const std::string& server) const
{
    return std::find(asked_.begin(), asked_.end(), server) != asked_.end();
}

void Route::Handle(const route_event::Port43Slow&, RouteDecision& d)
{
    // The one place that decides whether RDAP starts beside a port-43 attempt: a registry's
    // server that has not connected in time, for a domain RDAP may serve. The attempt goes on.
    if (port43_ && IsRegistryStep(port43_->step) && start_.kind == QueryKind::Domain &&
        RdapPossible()) {
        port43Slow_ = true;
        AskRdap(RouteStep::RdapInstead, d);
    }
}

void Route::Handle(const route_event::Port43Failed&, RouteDecision& d)
{
    if (!port43_) {
        return;
    }
    const RouteStep step = port43_->step;
    port43_.reset();
    switch (step) {
    case RouteStep::Remembered:
        d.memory = RouteMemory{RouteMemory::Kind::Forget, {}};
        FirstServerFailed(d);
        return;
    case RouteStep::Given:
    case RouteStep::Directory:
        FirstServerFailed(d);
        return;
    case RouteStep::Referral:
        // The answer on display is a real answer to the same query.
        End(shown_.value_or(LookupEnding::Answered), d);
        return;
    case RouteStep::Iana:
    case RouteStep::IanaNamed:
        Port43RouteEnded(d);
        return;
    case RouteStep::RdapFirst:
    case RouteStep::RdapInstead:
    case RouteStep::RdapAfter:
        break;
    }
}

void Route::FirstServerFailed(RouteDecision& d)
{
    if (Asked(start_.iana)) {
        Port43RouteEnded(d);
        return;
    }
    directoryFailed_ = true;
    AskPort43(RouteStep::Iana, start_.iana, d);
}

void Route::Handle(const route_event::Port43Answered& event, RouteDecision& d)
{
    if (!port43_) {
        return;
    }
    const Port43Reading& reading = event.reading;
    const InFlight asked = *port43_;
    port43_.reset();
    const bool limited = reading.kind == Port43Reading::Kind::Limited;
    sawLimited_ = sawLimited_ || limited;

    if (asked.step == RouteStep::Iana) {
        if (limited) {
            Port43RouteEnded(d);
            return;
        }
        // IANA's answer is a signpost, but for a top-level domain itself, and for the
        // domains it is the registry of (.int, .arpa), whose records it holds.
        if (start_.kind == QueryKind::TopLevelDomain || reading.ianaOwnRecord) {
            CancelRdapInFlight(d);
            ShowAnswer(reading, asked.server, false, LookupEnding::Answered, RouteShow::Answer, d);
            return;
        }
        if (!reading.named.empty() && !Asked(reading.named) && followUps_ < start_.maxFollowUps) {
            ++followUps_;
            AskPort43(RouteStep::IanaNamed, reading.named, d);
            return;
        }
        // A server already asked has had its say; its failure is already on the list.
        if (reading.named.empty()) {
            d.failure = FailureReason::NoServerNamed;
            if (start_.kind == QueryKind::Domain) {
                Hold(Held::IanaNamesNone, asked.server, reading, d);
            }
        }
        Port43RouteEnded(d);
        return;
    }

    if (asked.step == RouteStep::Referral) {
        if (limited) {
            // The registry's record stays on display, with a line saying why no more came.
            d.show = RouteShow::NoteOnAnswer;
            End(shown_.value_or(LookupEnding::Answered), d);
            return;
        }
        ShowAnswer(reading, asked.server, start_.followReferrals, LookupEnding::Answered,
                   RouteShow::Answer, d);
        return;
    }

    // A registry's answer.
    const bool domain = start_.kind == QueryKind::Domain;
    if (limited ||
        (domain && reading.nextToNothing && reading.kind == Port43Reading::Kind::Record)) {
        const Held held = limited ? Held::LimitedAnswer : Held::ShortAnswer;
        if (RdapPossible()) {
            // For an address or an AS number a refusal is no answer: RDAP comes after it.
            Hold(held, asked.server, reading, d);
            AskRdap(domain ? RouteStep::RdapInstead : RouteStep::RdapAfter, d);
            return;
        }
        if (rdap_) {
            // RDAP already races this server: its word decides.
            Hold(held, asked.server, reading, d);
            return;
        }
        if (limited) {
            Hold(held, asked.server, reading, d);
            held_ = Held::None;
            d.show = RouteShow::LimitedAnswer;
            End(LookupEnding::Limited, d);
            return;
        }
    }
    // The first record wins the race.
    CancelRdapInFlight(d);
    if (reading.kind == Port43Reading::Kind::NoMatch) {
        ShowAnswer(reading, asked.server, false, LookupEnding::NoMatch, RouteShow::Answer, d);
        return;
    }
    if (asked.step == RouteStep::IanaNamed && directoryFailed_ &&
        (domain || start_.kind == QueryKind::TopLevelDomain)) {
        d.memory = RouteMemory{RouteMemory::Kind::RememberPort43, asked.server};
    }
    ShowAnswer(reading, asked.server, start_.followReferrals, LookupEnding::Answered,
               RouteShow::Answer, d);
}

void Route::CancelRdapInFlight(RouteDecision& d)
{
    if (rdap_) {
        rdap_.reset();
        d.cancelRdap = true;
    }
}

// Shows an answer of `server` and follows its referral when one is due; else the lookup ends
// with it.
void Route::ShowAnswer(const Port43Reading& reading, const std::string& server, bool follow,
                       LookupEnding ending, RouteShow show, RouteDecision& d)
{
    d.show = show;
    held_ = Held::None;
    shown_ = ending;
    const std::string& named = reading.named;
    const bool due = follow && named.size() > kReferralLengthLimit && named != server &&
                     !Asked(named) && followUps_ < start_.maxFollowUps;
    if (due) {
        dueFollowUp_ = named;
        d.followUp = named;
        return;
    }
    End(ending, d);
}

void Route::Handle(const route_event::FollowUpSent&, RouteDecision& d)
{
    if (dueFollowUp_.empty() || port43_) {
        return;
    }
    ++followUps_;
    AskPort43(RouteStep::Referral, std::exchange(dueFollowUp_, std::string()), d);
}

void Route::Handle(const route_event::RdapAnswered& event, RouteDecision& d)
{
    if (!rdap_) {
        return;
    }
    rdap_.reset();
    if (port43_) {
        port43_.reset();
        d.cancelPort43 = true;
    }
    held_ = Held::None;
    if (port43Slow_ && !event.noMatch) {
        d.memory = RouteMemory{RouteMemory::Kind::RememberRdapFirst, {}};
    }
    d.show = RouteShow::RdapAnswer;
    shown_ = event.noMatch ? LookupEnding::NoMatch : LookupEnding::Answered;
    End(*shown_, d);
}

void Route::Handle(const route_event::RdapFailed& event, RouteDecision& d)
{
    if (!rdap_) {
        return;
    }
    rdap_.reset();
    sawLimited_ = sawLimited_ || event.limited;
    RdapGaveNothing(d);
}

void Route::Handle(const route_event::RdapUnavailable&, RouteDecision& d)
{
    if (!rdap_) {
        return;
    }
    rdap_.reset();
    rdapUnavailable_ = true;
    if (start_.rdapOnly) {
        d.failure = FailureReason::NoRdapService;
    }
    RdapGaveNothing(d);
}

void Route::RdapGaveNothing(RouteDecision& d)
{
    if (start_.rdapOnly) {
        Conclude(d);
        return;
    }
    if (rdapRemembered_) {
        // RDAP answered before and does not now: port 43 has its turn again.
        rdapRemembered_ = false;
        d.memory = RouteMemory{RouteMemory::Kind::Forget, {}};
        StartPort43Route(d);
        return;
    }
    if (port43_) {
        return; // the port-43 attempt RDAP raced goes on
    }
    Conclude(d);
}

// The port-43 route has nothing more to ask.
void Route::Port43RouteEnded(RouteDecision& d)
{
    if (rdap_) {
        return; // RDAP's word decides
    }
    if (RdapPossible()) {
        AskRdap(RouteStep::RdapAfter, d);
        return;
    }
    Conclude(d);
}

// Neither contender is in flight and nothing is on display: what was held back is shown, or
// what went wrong.
void Route::Conclude(RouteDecision& d)
{
    switch (held_) {
    case Held::ShortAnswer:
        ShowAnswer(heldReading_, heldServer_, start_.followReferrals, LookupEnding::Answered,
                   RouteShow::HeldAnswer, d);
        return;
    case Held::LimitedAnswer:
        held_ = Held::None;
        d.show = RouteShow::LimitedAnswer;
        End(LookupEnding::Limited, d);
        return;
    case Held::IanaNamesNone:
        held_ = Held::None;
        if (rdapUnavailable_) {
            d.show = RouteShow::NoService;
            End(LookupEnding::NoService, d);
            return;
        }
        break;
    case Held::None:
        break;
    }
    d.show = RouteShow::Failures;
    End(sawLimited_ ? LookupEnding::Limited : LookupEnding::Failed, d);
}

void Route::Hold(Held held, const std::string& server, const Port43Reading& reading,
                 RouteDecision& d)
{
    held_ = held;
    heldServer_ = server;
    heldReading_ = reading;
    d.holdAnswer = true;
}

void Route::End(LookupEnding ending, RouteDecision& d)
{
    if (port43_) {
        port43_.reset();
        d.cancelPort43 = true;
    }
    CancelRdapInFlight(d);
    ending_ = ending;
    d.ending = ending;
}

const char* RouteStepName(RouteStep step)
{
    switch (step) {
    case RouteStep::Given:
        return "the server given";
    case RouteStep::Remembered:
        return "the server that answered before";
    case RouteStep::Directory:
        return "the directory's server";
    case RouteStep::Iana:
        return "IANA, as the first server could not be used";
    case RouteStep::IanaNamed:
        return "the server IANA names";
    case RouteStep::Referral:
        return "a referral";
    case RouteStep::RdapFirst:
        return "RDAP first";
    case RouteStep::RdapInstead:
        return "RDAP instead of port 43";
    case RouteStep::RdapAfter:
        return "RDAP, as port 43 gave no answer";
    }
    return "";
}

const char* LookupEndingName(LookupEnding ending)
{
    switch (ending) {
    case LookupEnding::Answered:
        return "answered";
    case LookupEnding::NoMatch:
        return "no-match";
    case LookupEnding::Limited:
        return "limited";
    case LookupEnding::Failed:
        return "failed";
    case LookupEnding::NoService:
        return "no-service";
    }
    return "";
}

bool IsRdapStep(RouteStep step)
{
    return step == RouteStep::RdapFirst || step == RouteStep::RdapInstead ||
           step == RouteStep::RdapAfter;
}

} // namespace whois
