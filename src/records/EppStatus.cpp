/*
 * Maps whois and RDAP status text to EPP status codes through one table of codes and their RDAP
 * words. Whois values are first matched on their first word as a code, then on their leading words
 * as RDAP words; RDAP values are matched as words only. Matching folds only ASCII letters and
 * needs equal length, so no prefix or partial match is taken.
 */
#include "records/EppStatus.h"

#include "records/RecordValues.h"

#include <algorithm>
#include <array>

namespace whois {
namespace {

struct StatusRow {
    std::string_view code;      // EPP, RFC 5731 and RFC 3915
    std::string_view rdapWords; // RFC 8056, section 2
};

// Searched linearly and the first match returned, so row order does not matter; each code and each
// phrase appears once.
constexpr std::array<StatusRow, 24> kStatuses = {{
    {"addPeriod", "add period"},
    {"autoRenewPeriod", "auto renew period"},
    {"clientDeleteProhibited", "client delete prohibited"},
    {"clientHold", "client hold"},
    {"clientRenewProhibited", "client renew prohibited"},
    {"clientTransferProhibited", "client transfer prohibited"},
    {"clientUpdateProhibited", "client update prohibited"},
    {"inactive", "inactive"},
    {"linked", "associated"},
    {"ok", "active"},
    {"pendingCreate", "pending create"},
    {"pendingDelete", "pending delete"},
    {"pendingRenew", "pending renew"},
    {"pendingRestore", "pending restore"},
    {"pendingTransfer", "pending transfer"},
    {"pendingUpdate", "pending update"},
    {"redemptionPeriod", "redemption period"},
    {"renewPeriod", "renew period"},
    {"serverDeleteProhibited", "server delete prohibited"},
    {"serverHold", "server hold"},
    {"serverRenewProhibited", "server renew prohibited"},
    {"serverTransferProhibited", "server transfer prohibited"},
    {"serverUpdateProhibited", "server update prohibited"},
    {"transferPeriod", "transfer period"},
}};

// Only A to Z are folded; other bytes, including non-ASCII ones, must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string CodeForWords(std::string_view words, bool rdap)
{
    for (const StatusRow& row : kStatuses) {
        // In whois text "ACTIVE" is a registry's own word, not RDAP's name for ok.
        const bool rdapOnly = row.code == "ok" || row.code == "linked";
        // With rdap false the "ok" and "linked" rows are skipped, so whois "ACTIVE" gives empty
        // while RDAP "active" gives "ok".
        if ((rdap || !rdapOnly) && SameIgnoringCase(words, row.rdapWords)) {
            return std::string(row.code);
        }
    }
    return {};
}

} // namespace

std::string EppStatusFromWhois(std::string_view value)
{
    const std::string clean = CleanValue(value);
    const std::string_view text = clean;
    const std::string_view first = text.substr(0, text.find(' '));
    for (const StatusRow& row : kStatuses) {
        if (SameIgnoringCase(first, row.code)) {
            return std::string(row.code);
        }
    }
    // The words before a link or a note in brackets.
    const std::string_view words = text.substr(0, std::min(text.find(" http"), text.find(" (")));
    return CodeForWords(words, false);
}

std::string EppStatusFromRdap(std::string_view value)
{
    // The cleaned value must equal an RDAP phrase as a whole; anything else, such as "locked",
    // gives empty.
    return CodeForWords(CleanValue(value), true);
}

} // namespace whois
