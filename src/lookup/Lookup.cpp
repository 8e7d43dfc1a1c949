#include "lookup/Lookup.h"

#include "encoding/DecodeResponse.h"
#include "lookup/FindReferralServer.h"
#include "lookup/LookupQuery.h"
#include "lookup/NextWhoisServer.h"
#include "lookup/ServerKnowledge.h"
#include "naming/IdnaHostName.h"
#include "text/TextOperations.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace whois {
namespace {

RdapRegistry RegistryFor(QueryKind kind, const std::string& request)
{
    switch (kind) {
    case QueryKind::IpAddress:
    case QueryKind::IpPrefix:
        return request.find(':') != std::string::npos ? RdapRegistry::Ipv6 : RdapRegistry::Ipv4;
    case QueryKind::AsNumber:
        return RdapRegistry::Autnum;
    default:
        return RdapRegistry::Domain;
    }
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

} // namespace

Lookup::Lookup(LookupState& state, TcpClient& client, LookupBoxes& boxes, EventLoop& loop,
               Limits limits, RouteCache* routes, LookupObserver* observer, RdapRoute* rdap,
               RdapData* rdapData, ServerPacer* pacer)
    : state_(state), client_(client), boxes_(boxes), loop_(loop), limits_(std::move(limits)),
      routes_(routes), observer_(observer), rdap_(rdap), rdapData_(rdapData), pacer_(pacer)
{
    // The lines that say why an answer was cut name the bounds in force.
    limits_.bounds.silence = limits_.idleTimeout;
    limits_.bounds.deadline = limits_.deadline;
    limits_.bounds.answerBytes = limits_.maxAnswerBytes;
    client_.Connected = [this] { OnConnected(); };
    client_.ConnectFailed = [this](ConnectFailure failure) { OnConnectFailed(failure); };
    client_.DataArrived = [this] { OnDataArrived(); };
    client_.ConnectionClosed = [this](CloseKind kind) { OnConnectionClosed(kind); };
    client_.AttemptStarted = [this](const std::string& address) { OnAttemptStarted(address); };
}

Lookup::~Lookup()
{
    Abandon();
    client_.Connected = nullptr;
    client_.ConnectFailed = nullptr;
    client_.DataArrived = nullptr;
    client_.ConnectionClosed = nullptr;
    client_.AttemptStarted = nullptr;
}

bool Lookup::InFlight() const
{
    return query_ && !query_->route.Ending();
}

void Lookup::Abandon()
{
    if (query_) {
        query_->CancelTimers(loop_);
        if (query_->exchange) {
            ReleasePacing();
        }
        query_->exchange.reset();
    }
    client_.Disconnect();
    if (rdap_ != nullptr) {
        rdap_->Cancel();
    }
}

// Carries out what the route decided: cancel, remember, hold, show, ask, end.
void Lookup::Act(const RouteDecision& decision)
{
    Query& query = *query_;
    // Taken now: showing it may start a follow-up, which acts on its own answer in turn.
    std::optional<Answer> arrived = std::exchange(query.arrived, std::nullopt);
    if (decision.cancelPort43) {
        CancelExchange();
    }
    if (decision.cancelRdap) {
        query.CancelRdapWait(loop_);
        if (rdap_ != nullptr) {
            rdap_->Cancel();
        }
    }
    if (decision.memory && routes_ != nullptr) {
        const RouteMemory& memory = *decision.memory;
        switch (memory.kind) {
        case RouteMemory::Kind::RememberPort43:
            routes_->Remember(query.tld,
                              RememberedRoute{RememberedRoute::Kind::Port43, memory.server});
            break;
        case RouteMemory::Kind::RememberRdapFirst:
            routes_->Remember(query.tld, RememberedRoute{RememberedRoute::Kind::RdapFirst, {}});
            break;
        case RouteMemory::Kind::Forget:
            routes_->Forget(query.tld);
            break;
        }
    }
    if (decision.failure) {
        const std::string server = *decision.failure == FailureReason::NoRdapService
                                       ? std::string("RDAP")
                                       : (arrived ? arrived->server : std::string());
        query.failures.push_back(ServerFailure{server, *decision.failure});
    }
    if (decision.holdAnswer && arrived) {
        query.held = std::move(arrived);
    }

    switch (decision.show) {
    case RouteShow::Nothing:
        break;
    case RouteShow::Answer:
        if (arrived) {
            HandleResponse(*arrived, decision.followUp, {});
        }
        break;
    case RouteShow::HeldAnswer:
        if (query.held) {
            const Answer held = std::move(*query.held);
            query.held.reset();
            // Under it, why RDAP had nothing better.
            std::vector<ServerFailure> rdap;
            std::copy_if(query.failures.begin(), query.failures.end(), std::back_inserter(rdap),
                         [](const ServerFailure& failure) { return failure.rdap; });
            HandleResponse(held, decision.followUp,
                           FailureLines(rdap, limits_.language, limits_.bounds));
        }
        break;
    case RouteShow::LimitedAnswer:
        if (query.held) {
            const Answer held = std::move(*query.held);
            query.held.reset();
            query.note = query.LastFailureOf(held.server, FailureReason::Limited);
            query.Show(Protocol::Port43, held.server, held.text, {}, held.end);
            ShowText(held.server,
                     WithLine(held.text, query.note ? FailureLine(*query.note) : std::string()),
                     Protocol::Port43);
        }
        break;
    case RouteShow::RdapAnswer:
        if (query.rdapAnswer) {
            RdapResult& rdap = *query.rdapAnswer;
            query.Show(Protocol::Rdap, rdap.host, rdap.text, rdap.json, AnswerEnd::Closed);
            query.note = rdap.failure;
            std::string text = rdap.text;
            if (rdap.failure) {
                // The registry's record stays, with a line saying why the registrar's is not there.
                text = WithLine(std::move(text), {}) + "\n" + FailureLine(*rdap.failure) + "\n";
            }
            ShowText(rdap.host, text, Protocol::Rdap);
        }
        break;
    case RouteShow::NoteOnAnswer:
        if (arrived) {
            query.note = query.LastFailureOf(arrived->server, FailureReason::Limited);
            if (query.note) {
                query.shown.text = WithLine(query.shown.text, FailureLine(*query.note));
                boxes_.WriteResultBox(query.shown.text);
            }
        }
        break;
    case RouteShow::NoService:
        if (query.held) {
            const Answer held = std::move(*query.held);
            query.held.reset();
            query.Show(Protocol::Port43, held.server, held.text, {}, held.end);
            ShowText(held.server,
                     WithLine(DescribeNoService(query.tld, limits_.language), {}) + held.text,
                     Protocol::Port43);
        }
        break;
    case RouteShow::Failures:
        ShowFailures();
        break;
    }
    if (decision.askPort43) {
        BeginExchange(*decision.askPort43, *query.route.Port43Step(), decision.armPatience);
    }
    if (decision.askRdap) {
        StartRdap(decision.entered.back());
        return; // StartRdap acts on what it finds, the end included
    }
    if (decision.ending) {
        Finish(*decision.ending);
    }
}

// Connects to `server`; the request goes out once the connection is made. A whois server
// ends its answer by closing the connection, and answers arrive in several pieces, so
// nothing is shown before the close, a pause, the deadline or the size bound.
void Lookup::BeginExchange(const std::string& server, RouteStep step, bool patience)
{
    Query& query = *query_;
    query.CancelExchangeTimers(loop_);
    query.exchange.emplace();
    if (step != RouteStep::Referral) {
        // A follow-up names its server once it has left.
        state_.currentServer = server;
    }
    Exchange& exchange = *query.exchange;
    exchange.server = server;
    exchange.step = step;
    // The name is looked up while the request is made in the form the server expects, which
    // may read the servers table for the first time.
    exchange.host = IdnaHostName(server).value_or(std::string());
    client_.Prepare(exchange.host);
    exchange.request = RequestFor(server);
    exchange.patience = patience;
    exchange.startedAt = std::chrono::steady_clock::now();
    if (observer_ != nullptr) {
        observer_->StepTaken(StepReport{step, server, exchange.request});
    }
    if (pacer_ == nullptr) {
        ConnectExchange();
        return;
    }
    // Many lookups at once keep each server's limits: the connection waits for the pacer's
    // leave, which may come at once.
    const std::uint64_t serial = query.serial;
    const ServerPacer::Ticket ticket = pacer_->Acquire(PacingKey(server), [this, serial] {
        if (query_ && query_->serial == serial && query_->exchange &&
            !query_->exchange->connecting) {
            ConnectExchange();
        }
    });
    if (query.exchange && !query.exchange->connecting) {
        query.exchange->ticket = ticket;
        if (observer_ != nullptr) {
            observer_->Paced(server, true);
        }
    } else if (query.exchange) {
        query.exchange->ticket = ticket;
    }
}

void Lookup::ConnectExchange()
{
    Query& query = *query_;
    Exchange& exchange = *query.exchange;
    const bool waited = exchange.ticket.has_value();
    exchange.connecting = true;
    exchange.startedAt = std::chrono::steady_clock::now();
    if (waited && observer_ != nullptr) {
        observer_->Paced(exchange.server, false);
    }
    // An address that gave no connection within the bound is not waited for again.
    client_.SkipAddresses(query.unresponsive);
    // An empty host fails at once, from the event loop, as a name that cannot be looked up.
    // The request goes out the moment the connection is made.
    // A server that an answer named is reached at a public address only, unless the server
    // that named it is itself at a private one (a user's own server, a test's).
    const bool named =
        exchange.step == RouteStep::Referral || exchange.step == RouteStep::IanaNamed;
    const AddressRule rule =
        named && !query.answeredFromPrivate ? AddressRule::PublicOnly : AddressRule::Any;
    client_.Connect(exchange.host, limits_.whoisPort, exchange.request + "\r\n", rule);
    if (query.route.Path().size() == 1 && limits_.followReferrals) {
        // While the first server is reached and answers.
        PrepareReferralSearch();
    }
}

// Gives the pacer's leave back: the exchange has ended, or will not take place.
void Lookup::ReleasePacing(bool refused, std::optional<std::chrono::seconds> wait)
{
    Exchange& exchange = *query_->exchange;
    if (pacer_ != nullptr && exchange.ticket) {
        if (!exchange.connecting && observer_ != nullptr) {
            observer_->Paced(exchange.server, false);
        }
        pacer_->Release(*std::exchange(exchange.ticket, std::nullopt), refused, wait);
    }
}

void Lookup::OnAttemptStarted(const std::string& address)
{
    if (!query_ || !query_->exchange) {
        return;
    }
    Exchange& exchange = *query_->exchange;
    if (observer_ != nullptr) {
        observer_->AttemptStarted(exchange.server, address);
    }
    // The patience bound runs from the first attempt: a slow name is not a slow server.
    if (exchange.patience && !query_->patienceTimer) {
        query_->patienceTimer = loop_.StartTimer(limits_.port43Patience, [this] {
            query_->patienceTimer.reset();
            if (query_->exchange && !query_->exchange->connected) {
                Act(query_->route.On(route_event::Port43Slow{}));
            }
        });
    }
}

void Lookup::OnConnected()
{
    if (!query_ || !query_->exchange) {
        return;
    }
    Query& query = *query_;
    query.exchange->connected = true;
    query.exchange->address = client_.PeerAddress();
    query.exchange->peerPrivate = client_.PeerIsPrivate();
    if (pacer_ != nullptr && query.exchange->ticket) {
        pacer_->Sent(*query.exchange->ticket, client_.RequestSentAt());
    }
    if (query.patienceTimer) {
        loop_.CancelTimer(*query.patienceTimer);
        query.patienceTimer.reset();
    }
    RestartIdleTimer();
    query.deadlineTimer = loop_.StartTimer(limits_.deadline, [this] {
        query_->deadlineTimer.reset();
        FinishExchange(AnswerEnd::Deadline);
    });
}

void Lookup::OnConnectFailed(ConnectFailure failure)
{
    if (!query_ || !query_->exchange) {
        return;
    }
    ServerFailure failed{query_->exchange->server, FailureFromConnect(failure)};
    if (failure == ConnectFailure::TimedOut) {
        failed.addresses = client_.UnresponsiveAddresses();
        query_->unresponsive.insert(query_->unresponsive.end(), failed.addresses.begin(),
                                    failed.addresses.end());
    }
    ExchangeFailed(std::move(failed));
}

void Lookup::OnDataArrived()
{
    if (!query_ || !query_->exchange || !query_->exchange->connected) {
        return;
    }
    std::string& answer = query_->exchange->answer;
    const std::size_t before = answer.size();
    answer += client_.FetchData();
    if (answer.size() >= limits_.maxAnswerBytes) {
        answer.resize(limits_.maxAnswerBytes);
        FinishExchange(AnswerEnd::SizeCap);
        return;
    }
    PrefetchReferral(before);
    RestartIdleTimer();
}

// Resolves the server the answer refers to while the rest of it arrives and is handled, so
// the follow-up does not wait for the name. The first server named is taken; which one is
// followed is decided on the whole answer, as ever.
void Lookup::PrefetchReferral(std::size_t before)
{
    Exchange& exchange = *query_->exchange;
    const bool fromIana = exchange.step == RouteStep::Iana;
    if (exchange.referralLookedUp || (!limits_.followReferrals && !fromIana)) {
        return;
    }
    // The lines this piece completes: from the first line not yet read to the piece's last
    // line break. Only the new piece is searched for that break, so an answer without line
    // breaks, arriving in many pieces, is not searched again and again.
    const std::string_view answer = exchange.answer;
    const std::size_t lastBreak = answer.substr(before).rfind('\n');
    if (lastBreak == std::string_view::npos) {
        return;
    }
    const std::size_t begin = exchange.linesRead;
    const std::size_t end = before + lastBreak + 1;
    exchange.linesRead = end;
    const Text server = ReferralHint(answer.substr(begin, end - begin), fromIana);
    // The lines are still as received; only a name in ASCII reads the same decoded.
    const bool ascii = std::none_of(server.begin(), server.end(), IsLeadByte);
    if (server.empty() || !ascii || server == exchange.server) {
        return;
    }
    exchange.referralLookedUp = true;
    if (const std::optional<std::string> host = IdnaHostName(server)) {
        client_.Prepare(*host);
    }
}

void Lookup::OnConnectionClosed(CloseKind kind)
{
    FinishExchange(kind == CloseKind::Reset ? AnswerEnd::Reset : AnswerEnd::Closed);
}

// Data restarts the silence bound. The timer itself is not restarted for every piece of an
// answer: when it runs out, it checks when the last piece came and waits out the rest.
void Lookup::RestartIdleTimer()
{
    query_->lastDataAt = std::chrono::steady_clock::now();
    if (!query_->idleTimer) {
        ArmIdleTimer(limits_.idleTimeout);
    }
}

void Lookup::ArmIdleTimer(std::chrono::milliseconds delay)
{
    query_->idleTimer = loop_.StartTimer(delay, [this] {
        query_->idleTimer.reset();
        const auto silent = std::chrono::steady_clock::now() - query_->lastDataAt;
        if (silent < limits_.idleTimeout) {
            ArmIdleTimer(
                std::chrono::ceil<std::chrono::milliseconds>(limits_.idleTimeout - silent));
            return;
        }
        FinishExchange(AnswerEnd::Silence);
    });
}

void Lookup::FinishExchange(AnswerEnd end)
{
    if (!query_ || !query_->exchange || !query_->exchange->connected) {
        return;
    }
    query_->CancelExchangeTimers(loop_);
    client_.Disconnect();
    std::string answer = std::move(query_->exchange->answer);
    if (answer.empty()) {
        const FailureReason reason = end == AnswerEnd::Closed  ? FailureReason::ClosedWithoutAnswer
                                     : end == AnswerEnd::Reset ? FailureReason::ResetWithoutAnswer
                                                               : FailureReason::SilentWithoutAnswer;
        ExchangeFailed(ServerFailure{query_->exchange->server, reason});
        return;
    }
    AnswerArrived(std::move(answer), end);
}

// Drops the port-43 exchange in flight without a word: RDAP won the race, or the lookup ended.
void Lookup::CancelExchange()
{
    query_->CancelExchangeTimers(loop_);
    if (query_->exchange) {
        ReleasePacing();
    }
    query_->exchange.reset();
    client_.Disconnect();
}

// A server that gave no answer.
void Lookup::ExchangeFailed(ServerFailure failure)
{
    Query& query = *query_;
    query.CancelExchangeTimers(loop_);
    ReleasePacing();
    const Exchange exchange = std::move(*query.exchange);
    query.exchange.reset();
    client_.Disconnect();
    if (observer_ != nullptr) {
        ExchangeReport report;
        report.step = exchange.step;
        report.server = exchange.server;
        report.address = exchange.address;
        report.elapsed = Since(exchange.startedAt);
        report.failure = failure;
        observer_->ExchangeEnded(report);
    }
    state_.currentServer = exchange.server;
    query.lastTried = exchange.server;
    query.failures.push_back(std::move(failure));
    Act(query.route.On(route_event::Port43Failed{}));
}

void Lookup::AnswerArrived(std::string bytes, AnswerEnd end)
{
    Query& query = *query_;
    const Exchange exchange = std::move(*query.exchange);
    query.exchange.reset();
    state_.currentServer = exchange.server;
    query.lastTried = exchange.server;

    const ServerReading read = ReadServerAnswer(exchange.server, bytes);
    if (pacer_ != nullptr && exchange.ticket) {
        pacer_->Release(*exchange.ticket, read.kind == Port43Reading::Kind::Limited, read.wait);
    }
    Answer answer{exchange.server, read.text, DecodeResponse(read.text), end};
    Port43Reading reading;
    reading.kind = read.kind;
    reading.nextToNothing = bytes.size() < kShortRegistryAnswer;
    Referral referral;
    if (exchange.step == RouteStep::Iana) {
        referral = IanaWhoisReferral(answer.decoded);
        reading.named = referral.server;
        reading.ianaOwnRecord =
            IsIanaOwnRecord(answer.decoded, reading.named, query.request, limits_.ianaServer);
    } else if (limits_.followReferrals && read.kind == Port43Reading::Kind::Record) {
        referral = NextWhoisReferral(answer.decoded, false);
        reading.named = referral.server;
    }
    query.answeredFromPrivate = exchange.peerPrivate;
    if (read.kind == Port43Reading::Kind::Limited) {
        ServerFailure limited{exchange.server, FailureReason::Limited};
        limited.wait = read.wait;
        query.failures.push_back(limited);
    }
    if (observer_ != nullptr) {
        ExchangeReport report;
        report.step = exchange.step;
        report.server = exchange.server;
        report.address = exchange.address;
        report.bytes = bytes.size();
        report.elapsed = Since(exchange.startedAt);
        report.end = end;
        report.reading = read.kind;
        report.notFollowed = referral.rejected;
        if (read.kind == Port43Reading::Kind::Limited) {
            report.failure = query.failures.back();
        }
        observer_->ExchangeEnded(report);
    }
    query.arrived = std::move(answer);
    Act(query.route.On(route_event::Port43Answered{reading}));
}

// Asks RDAP for the query; what it finds moves the route on.
void Lookup::StartRdap(RouteStep step)
{
    Query& query = *query_;
    if (rdap_ == nullptr || rdapData_ == nullptr) {
        Act(query.route.On(route_event::RdapUnavailable{}));
        return;
    }
    const RdapRegistry registry = RegistryFor(query.kind, query.request);
    // Only a query that needs RDAP starts a refresh of its data, in the background.
    rdapData_->Refresh(registry);
    const std::uint64_t serial = query.serial;
    const auto done = [this, serial](RdapResult result) {
        if (query_ && query_->serial == serial) {
            RdapFinished(std::move(result));
        }
    };
    if (rdap_->Start(rdapData_->Directory(), query.kind, query.request, done)) {
        query.rdapStartedAt = std::chrono::steady_clock::now();
        if (observer_ != nullptr) {
            observer_->StepTaken(StepReport{step, rdap_->Url(), {}});
        }
        return;
    }
    // A top-level domain the data does not know may be in the refreshed file: wait for that
    // briefly, then ask again or give up.
    if (query.kind == QueryKind::Domain && rdapData_->Refreshing(registry) &&
        !query.refreshWaited) {
        query.refreshWaited = true;
        const auto retry = [this, serial, step] {
            if (!query_ || query_->serial != serial || !query_->refreshTimer) {
                return;
            }
            query_->CancelRdapWait(loop_);
            StartRdap(step);
        };
        query.refreshTimer = loop_.StartTimer(limits_.rdapRefreshWait, retry);
        rdapData_->Refresh(registry, retry);
        return;
    }
    if (observer_ != nullptr) {
        observer_->StepTaken(StepReport{step, {}, {}});
    }
    Act(query.route.On(route_event::RdapUnavailable{}));
}

void Lookup::RdapFinished(RdapResult result)
{
    Query& query = *query_;
    if (observer_ != nullptr) {
        ExchangeReport report;
        report.step = query.route.Path().empty() ? RouteStep::RdapFirst : query.RdapStep();
        report.server = result.host;
        report.bytes = result.json.size();
        report.elapsed = Since(query.rdapStartedAt);
        if (result.kind == RdapResult::Kind::Failed) {
            report.failure = result.failure;
        }
        observer_->ExchangeEnded(report);
    }
    if (result.kind == RdapResult::Kind::Failed) {
        ServerFailure failure =
            result.failure.value_or(ServerFailure{result.host, FailureReason::RdapNotRdap});
        failure.rdap = true;
        const bool limited = failure.reason == FailureReason::Limited;
        query.failures.push_back(std::move(failure));
        // The server box names a whois server that was tried, when there was one.
        if (query.lastTried.empty()) {
            query.lastTried = query.failures.back().server;
        }
        Act(query.route.On(route_event::RdapFailed{limited}));
        return;
    }
    const bool noMatch = result.kind == RdapResult::Kind::NoMatch;
    query.rdapAnswer = std::move(result);
    Act(query.route.On(route_event::RdapAnswered{noMatch}));
}

std::string Lookup::RequestFor(const std::string& server) const
{
    return DecorateRequestFor(server, query_->request, query_->kind, limits_.japaneseLocale);
}

} // namespace whois
