#include "lookup/Lookup.h"

#include "encoding/DecodeResponse.h"
#include "lookup/LookupQuery.h"
#include "naming/ExtractDomain.h"
#include "naming/WhoisServerForDomain.h"
#include "text/TextOperations.h"

namespace whois {
namespace {

std::string TopLevelLabel(const std::string& request)
{
    const std::size_t dot = request.rfind('.');
    return dot == std::string::npos ? request : request.substr(dot + 1);
}

} // namespace

void Lookup::RunQuery()
{
    const Text typed = TrimSpaces(boxes_.ReadQueryBox());
    if (typed.empty()) {
        return;
    }
    Abandon();
    // The record's texts belong to one lookup: nothing of the last one may come back.
    ReleaseLookupState(state_);

    // The request is made from the text as typed, with every letter, and the first server
    // is named from the same host the request is made from.
    const std::string request = WhoisQueryFromUtf8(boxes_.ReadQueryBoxUtf8());
    const QueryKind kind = KindOfQuery(request);
    const bool domain = kind == QueryKind::Domain || kind == QueryKind::TopLevelDomain;

    RouteStart start;
    start.kind = kind;
    start.given = limits_.firstServer;
    if (routes_ != nullptr && domain && limits_.firstServer.empty()) {
        start.remembered = routes_->RouteFor(TopLevelLabel(request));
    }
    // The directory knows top-level labels only: addresses and AS numbers start at IANA's.
    if (kind != QueryKind::IpAddress && kind != QueryKind::IpPrefix &&
        kind != QueryKind::AsNumber) {
        start.directory =
            WhoisServerForDomain(ExtractDomain(DecodeResponse(request), true, std::nullopt, 1));
    }
    start.iana = limits_.ianaServer;
    start.followReferrals = limits_.followReferrals;
    start.useRdap = limits_.useRdap;
    start.rdapOnly = limits_.rdapOnly;
    start.maxFollowUps = limits_.maxFollowUps;

    query_ = std::make_unique<Query>(std::move(start));
    query_->serial = ++serial_;
    query_->request = request;
    query_->kind = kind;
    query_->tld = domain ? TopLevelLabel(request) : std::string();

    if (observer_ != nullptr) {
        observer_->LookupStarted(request);
    }
    Act(query_->route.Begin());
}

} // namespace whois
