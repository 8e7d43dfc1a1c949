/*
 * Finds the next whois server an answer points to. Line scanners pick out candidate values.
 * Checked trims each one and files it as a followable host or as a rejected value, using
 * IsHostName, which converts through IDNA and checks every label. NextWhoisReferral applies the
 * rules in order and keeps the first server and the first rejected value. ReferralHint applies the
 * same rules line by line to a partly received answer.
 */
#include "lookup/NextWhoisServer.h"

#include "lookup/FindReferralServer.h"
#include "naming/IdnaHostName.h"

#include <algorithm>
#include <optional>

namespace whois {
namespace {

bool IsSpace(char c)
{
    // '\n' is left out because lines are split on it first; a trailing '\r' from CRLF is trimmed
    // as a space.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimmedValue(std::string_view value)
{
    while (!value.empty() && IsSpace(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && IsSpace(value.back())) {
        value.remove_suffix(1);
    }
    return value;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the first key.size() bytes are compared, with ASCII case folded, so the rest of the line is
// the value.
bool StartsWithKey(std::string_view line, std::string_view key)
{
    return line.size() >= key.size() &&
           std::equal(key.begin(), key.end(), line.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

// The value of the last line that starts with `key` ("refer:"), letter case ignored; nothing
// when no line has the key.
std::optional<std::string_view> LastValue(std::string_view answer, std::string_view key)
{
    // found is overwritten on each match, so the last line wins. A key with nothing after it gives
    // an empty value, not nullopt, and callers treat it as present.
    std::optional<std::string_view> found;
    std::size_t begin = 0;
    while (begin < answer.size()) {
        std::size_t end = answer.find('\n', begin);
        if (end == std::string_view::npos) {
            end = answer.size();
        }
        const std::string_view line = answer.substr(begin, end - begin);
        if (StartsWithKey(line, key)) {
            found = TrimmedValue(line.substr(key.size()));
        }
        begin = end + 1;
    }
    return found;
}

constexpr std::size_t kMaxNameBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;
// Far beyond what a name of 253 bytes in A-labels can come from; longer values are not read.
constexpr std::size_t kMaxValueBytes = 1024;

// Each label has 1 to 63 bytes of ASCII letters, digits or hyphens, with no hyphen at either end:
// "a-b" passes, while "-ab" and "" fail.
bool IsLdhLabel(std::string_view label)
{
    return !label.empty() && label.size() <= kMaxLabelBytes && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
           });
}

// Whether `value` names a host to connect to: an ASCII host name, or a name whose IDNA form
// is one.
bool IsHostName(std::string_view value)
{
    if (value.empty() || value.size() > kMaxValueBytes) {
        return false;
    }
    const std::optional<std::string> ascii = IdnaHostName(Text(value));
    if (!ascii) {
        return false;
    }
    std::string_view name = *ascii;
    // One trailing dot is dropped. For "host..", a second dot leaves an empty last label, which
    // IsLdhLabel rejects.
    if (name.ends_with('.')) {
        name.remove_suffix(1);
    }
    if (name.empty() || name.size() > kMaxNameBytes) {
        return false;
    }
    for (std::size_t begin = 0;;) {
        // find gives npos for the last label, and min turns that into name.size(), so the label
        // runs to the end.
        const std::size_t end = std::min(name.find('.', begin), name.size());
        if (!IsLdhLabel(name.substr(begin, end - begin))) {
            return false;
        }
        if (end == name.size()) {
            return true;
        }
        begin = end + 1;
    }
}

// The referral a rule found in `value`: followed when it is a host name.
Referral Checked(std::string_view value)
{
    value = TrimmedValue(value);
    if (value.empty()) {
        return {};
    }
    // A value that is not a host name goes to rejected and leaves server empty, so later rules may
    // still name one.
    return IsHostName(value) ? Referral{Text(value), {}} : Referral{{}, Text(value)};
}

Referral AddressRegistryRule(std::string_view answer)
{
    const auto value = LastValue(answer, "ReferralServer:");
    constexpr std::string_view kScheme = "whois://";
    if (!value || !StartsWithKey(*value, kScheme)) {
        return {};
    }
    std::string_view host = value->substr(kScheme.size());
    host = host.substr(0, host.find('/'));
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        if (host.substr(colon + 1) != "43") {
            return {};
        }
        host = host.substr(0, colon);
    }
    return Checked(host);
}

// Whether the name of the field on `line` (what comes before its first colon) ends with
// `name`, letter case ignored: "Registrar WHOIS Server:" is a "whois server" line.
bool FieldEndsWith(std::string_view line, std::string_view name)
{
    const std::size_t colon = line.find(':');
    // The field name must be at least as long as `name`, and the comparison starts name.size()
    // bytes before the colon.
    if (colon == std::string_view::npos || colon < name.size()) {
        return false;
    }
    return StartsWithKey(line.substr(colon - name.size()), name);
}

} // namespace

Text ReferralHint(std::string_view lines, bool fromIana)
{
    std::size_t begin = 0;
    while (begin < lines.size()) {
        std::size_t end = lines.find('\n', begin);
        // end includes the newline, so each line passed on keeps its '\n', and a last line without
        // one is still checked.
        end = end == std::string_view::npos ? lines.size() : end + 1;
        const std::string_view line = lines.substr(begin, end - begin);
        begin = end;
        const bool named =
            FieldEndsWith(line, "whois server") || FieldEndsWith(line, "referralserver") ||
            (fromIana && (StartsWithKey(line, "refer:") || StartsWithKey(line, "whois:")));
        if (named) {
            // A named line whose value is not a host name does not stop the scan; a later line may
            // still name a server.
            if (Text server = NextWhoisServer(line, fromIana); !server.empty()) {
                return server;
            }
        }
    }
    return {};
}

Referral IanaWhoisReferral(std::string_view answer)
{
    // refer: is tried first. A present key ends the search even when its value is empty or
    // rejected, so whois: is read only when no line has refer:.
    for (const std::string_view key : {"refer:", "whois:"}) {
        if (const auto value = LastValue(answer, key)) {
            return Checked(*value);
        }
    }
    return {};
}

Text IanaReferral(std::string_view answer)
{
    return IanaWhoisReferral(answer).server;
}

Text AddressRegistryReferral(std::string_view answer)
{
    return AddressRegistryRule(answer).server;
}

Referral NextWhoisReferral(std::string_view answer, bool fromIana)
{
    // orNext fills server only while it is still empty and keeps the earliest rejected value. A
    // rejected rule-1 value therefore stays even when rule 3 supplies the server.
    Referral referral = Checked(FindReferralServer(answer));
    const auto orNext = [&referral](Referral next) {
        if (referral.server.empty()) {
            referral.server = std::move(next.server);
            if (referral.rejected.empty()) {
                referral.rejected = std::move(next.rejected);
            }
        }
    };
    if (fromIana) {
        orNext(IanaWhoisReferral(answer));
    }
    orNext(AddressRegistryRule(answer));
    return referral;
}

Text NextWhoisServer(std::string_view answer, bool fromIana)
{
    return NextWhoisReferral(answer, fromIana).server;
}

} // namespace whois
