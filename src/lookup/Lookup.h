#pragma once

#include "lookup/FailureText.h"
#include "lookup/LookupBoxes.h"
#include "lookup/LookupFailure.h"
#include "lookup/LookupObserver.h"
#include "lookup/LookupState.h"
#include "lookup/RdapData.h"
#include "lookup/RdapRoute.h"
#include "lookup/Route.h"
#include "lookup/RouteCache.h"
#include "lookup/ServerPacer.h"
#include "naming/WhoisQuery.h"
#include "net/EventLoop.h"
#include "net/TcpClient.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace whois {

// The bounds of one lookup and the servers it starts from.
struct LookupLimits {
    int whoisPort = 43;
    // An answer is the bytes that arrived until the server closed the connection, or
    // until it sent nothing for `idleTimeout`, or `deadline` after the connection opened,
    // or `maxAnswerBytes`.
    std::chrono::milliseconds idleTimeout{10'000};
    std::chrono::milliseconds deadline{60'000};
    std::size_t maxAnswerBytes = std::size_t{4} << 20;
    // Referral chains end: at most this many follow-ups after one query command.
    int maxFollowUps = 5;
    // The directory of last resort.
    std::string ianaServer = "whois.iana.org";
    // Asked first instead of the directory's server, when given.
    std::string firstServer;
    // False: the first answer is the result.
    bool followReferrals = true;
    // RDAP is asked when port 43 gives nothing (or next to nothing) for the query.
    bool useRdap = true;
    // RDAP only, no port 43.
    bool rdapOnly = false;
    // A registry's port-43 server that has not connected this long after its name was known
    // is raced by RDAP, when RDAP serves the query.
    std::chrono::milliseconds port43Patience{3'000};
    // A lookup for a top-level domain the RDAP data does not know waits at most this long
    // for a refresh of the data that is due.
    std::chrono::milliseconds rdapRefreshWait{5'000};
    // Servers that answer in Japanese unless asked for English are asked for English when
    // this is false.
    bool japaneseLocale = false;
    // The language of the lines the lookup writes into the result box.
    Language language = Language::Chinese;
    // The bounds the failure lines name; the front end fills in those it sets elsewhere.
    FailureBounds bounds;
};

// A whois lookup from the query box to the boxes that show the answer: the query command,
// the handling of each answer and the follow-up of a referral, along the route the Route
// decides. It binds the client's events; the owner binds the query button to RunQuery and the
// result box's content-changed event to StartFollowUp.
class Lookup {
  public:
    using Limits = LookupLimits;

    Lookup(LookupState& state, TcpClient& client, LookupBoxes& boxes, EventLoop& loop,
           Limits limits = {}, RouteCache* routes = nullptr, LookupObserver* observer = nullptr,
           RdapRoute* rdap = nullptr, RdapData* rdapData = nullptr, ServerPacer* pacer = nullptr);
    ~Lookup();
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    // Starts a lookup for the query box text. Abandons a lookup still in flight. A query box
    // holding only spaces does nothing at all.
    void RunQuery();
    // Sends the query on to the referral server when the latest answer named one.
    void StartFollowUp();

    bool InFlight() const;

  private:
    struct Query;
    struct Exchange;
    struct Answer;

    void Act(const RouteDecision& decision);
    void Report(const RouteDecision& decision);
    void BeginExchange(const std::string& server, RouteStep step, bool patience);
    void ConnectExchange();
    void ReleasePacing(bool refused = false, std::optional<std::chrono::seconds> wait = {});
    void OnAttemptStarted(const std::string& address);
    void OnConnected();
    void OnConnectFailed(ConnectFailure failure);
    void OnDataArrived();
    void OnConnectionClosed(CloseKind kind);
    void PrefetchReferral(std::size_t before);
    void RestartIdleTimer();
    void ArmIdleTimer(std::chrono::milliseconds delay);
    void FinishExchange(AnswerEnd end);
    void ExchangeFailed(ServerFailure failure);
    void AnswerArrived(std::string bytes, AnswerEnd end);
    void CancelExchange();
    void StartRdap(RouteStep step);
    void RdapFinished(RdapResult result);

    // What the boxes show.
    void HandleResponse(const Answer& answer, const std::string& followUp,
                        const std::string& trailer);
    void ShowText(const std::string& server, const std::string& text, Protocol protocol);
    void ShowFailures();
    void Finish(LookupEnding ending);
    std::string WithLine(std::string text, const std::string& line) const;
    std::string FailureLine(const ServerFailure& failure) const;

    void Abandon();
    std::string RequestFor(const std::string& server) const;

    LookupState& state_;
    TcpClient& client_;
    LookupBoxes& boxes_;
    EventLoop& loop_;
    Limits limits_;
    RouteCache* routes_;
    LookupObserver* observer_;
    RdapRoute* rdap_;
    RdapData* rdapData_;
    ServerPacer* pacer_;

    // Everything of the query in flight, made new by each query command.
    std::unique_ptr<Query> query_;
    std::uint64_t serial_ = 0;
};

} // namespace whois
