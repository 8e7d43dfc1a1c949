#include "lookup/Lookup.h"

#include "lookup/LookupQuery.h"

namespace whois {

void Lookup::StartFollowUp()
{
    if (state_.followUpPending != 1 || !query_) {
        return;
    }
    state_.previousResultText = state_.resultText;
    state_.previousServer = state_.currentServer;
    query_->previous = query_->shown;

    // The request of the query command that started the lookup, whatever the box holds now.
    state_.followUpPending = 0;
    const Text referral = state_.referralServer;
    Act(query_->route.On(route_event::FollowUpSent{}));
    state_.currentServer = referral;
    state_.savedQueryText = boxes_.ReadQueryBox();
}

} // namespace whois
