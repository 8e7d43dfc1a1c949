/*
 * Turns a Record variant into a JSON object and merges a registrar's record with a registry's.
 * RecordJson dispatches through std::visit to one ToJson per alternative, and each writes only the
 * members that hold something, so an empty text, an empty list or an unset dnssec leaves no key.
 * MergeRecords copies the final record. When both sides hold the same alternative and SameObject
 * accepts them, FillFrom copies each registry member into any member of that copy that still
 * equals its default. A member the final answer gave is never overwritten.
 */
#include "records/Record.h"

#include <nlohmann/json.hpp>

#include <type_traits>

namespace whois {
namespace {

// An empty text gives no key rather than an empty string, so a fact that was absent and one that
// was withheld look alike in the output.
void Put(nlohmann::json& json, const char* key, const std::string& value)
{
    if (!value.empty()) {
        json[key] = value;
    }
}

// The list rule is the same: an empty list gives no key, and a non-empty one becomes a JSON array
// in its stored order.
void Put(nlohmann::json& json, const char* key, const std::vector<std::string>& values)
{
    if (!values.empty()) {
        json[key] = values;
    }
}

nlohmann::json ToJson(const DomainRecord& record)
{
    nlohmann::json json = nlohmann::json::object();
    Put(json, "domain", record.domain);
    Put(json, "unicode", record.unicode);
    Put(json, "registrar", record.registrar);
    Put(json, "registrar_iana_id", record.registrarIanaId);
    Put(json, "created", record.created);
    Put(json, "updated", record.updated);
    Put(json, "expires", record.expires);
    Put(json, "status", record.status);
    Put(json, "name_servers", record.nameServers);
    // dnssec is written whenever it is set, so a known false appears as a member; only an unknown
    // state is left out.
    if (record.dnssec) {
        json["dnssec"] = *record.dnssec;
    }
    Put(json, "registrant_organization", record.registrantOrganization);
    Put(json, "registrant_country", record.registrantCountry);
    return json;
}

nlohmann::json ToJson(const IpNetworkRecord& record)
{
    nlohmann::json json = nlohmann::json::object();
    Put(json, "range", record.range);
    Put(json, "cidr", record.cidr);
    Put(json, "name", record.name);
    Put(json, "handle", record.handle);
    Put(json, "country", record.country);
    Put(json, "organization", record.organization);
    return json;
}

nlohmann::json ToJson(const AsNumberRecord& record)
{
    nlohmann::json json = nlohmann::json::object();
    // A single number becomes a JSON integer, so "15169" is written as 15169. A block such as
    // "264605-265628" holds a dash and stays text.
    if (!record.number.empty()) {
        if (record.number.find('-') == std::string::npos) {
            json["number"] = std::stoull(record.number);
        } else {
            json["number"] = record.number;
        }
    }
    Put(json, "name", record.name);
    Put(json, "handle", record.handle);
    Put(json, "country", record.country);
    Put(json, "organization", record.organization);
    return json;
}

// Every alternative starts from json::object(), so the empty record gives {} and RecordJson always
// yields an object.
nlohmann::json ToJson(const std::monostate&)
{
    return nlohmann::json::object();
}

// A member counts as missing when it equals its default value: an empty string, an empty vector or
// an unset optional. For example, into.status {} and from.status {"ok"} gives {"ok"}, while
// into.status {"clientHold"} is kept as it is.
template <typename T> void Fill(T& into, const T& from)
{
    if (into == T{}) {
        into = from;
    }
}

void FillFrom(DomainRecord& into, const DomainRecord& from)
{
    Fill(into.domain, from.domain);
    Fill(into.unicode, from.unicode);
    Fill(into.registrar, from.registrar);
    Fill(into.registrarIanaId, from.registrarIanaId);
    Fill(into.created, from.created);
    Fill(into.updated, from.updated);
    Fill(into.expires, from.expires);
    Fill(into.status, from.status);
    Fill(into.nameServers, from.nameServers);
    Fill(into.dnssec, from.dnssec);
    Fill(into.registrantOrganization, from.registrantOrganization);
    Fill(into.registrantCountry, from.registrantCountry);
}

void FillFrom(IpNetworkRecord& into, const IpNetworkRecord& from)
{
    Fill(into.range, from.range);
    Fill(into.cidr, from.cidr);
    Fill(into.name, from.name);
    Fill(into.handle, from.handle);
    Fill(into.country, from.country);
    Fill(into.organization, from.organization);
}

void FillFrom(AsNumberRecord& into, const AsNumberRecord& from)
{
    Fill(into.number, from.number);
    Fill(into.name, from.name);
    Fill(into.handle, from.handle);
    Fill(into.country, from.country);
    Fill(into.organization, from.organization);
}

// Whether two records are of one object: a domain's names agree where both give one; an
// address block or an AS number is the same block or number by a key both give.
bool SameObject(const DomainRecord& a, const DomainRecord& b)
{
    // A side without a name cannot contradict the other, so it is treated as the same object; only
    // two different non-empty names refuse the merge.
    return a.domain.empty() || b.domain.empty() || a.domain == b.domain;
}

bool SameObject(const IpNetworkRecord& a, const IpNetworkRecord& b)
{
    // At least one key must be present on both sides, and every key present on both must be equal.
    // Equal ranges with one cidr empty are the same block. Two present cidrs that differ are not.
    // A range on one side and only a cidr on the other share nothing, so they are not the same
    // block.
    const bool rangeShared = !a.range.empty() && !b.range.empty();
    const bool cidrShared = !a.cidr.empty() && !b.cidr.empty();
    return (rangeShared || cidrShared) && (!rangeShared || a.range == b.range) &&
           (!cidrShared || a.cidr == b.cidr);
}

bool SameObject(const AsNumberRecord& a, const AsNumberRecord& b)
{
    // An empty number never matches, even another empty one, so two AS records without numbers are
    // never merged.
    return !a.number.empty() && a.number == b.number;
}

} // namespace

nlohmann::json RecordJson(const Record& record)
{
    return std::visit([](const auto& each) { return ToJson(each); }, record);
}

std::string RecordJsonText(const Record& record)
{
    return RecordJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Record MergeRecords(const Record& final, const Record& registry)
{
    // An empty final record gives way to the registry's record of any kind, including another
    // empty one.
    if (std::holds_alternative<std::monostate>(final)) {
        return registry;
    }
    // Records of different kinds are different objects, so the final answer is returned unchanged.
    if (final.index() != registry.index()) {
        return final;
    }
    Record merged = final;
    std::visit(
        [&](auto& into) {
            using Kind = std::decay_t<decltype(into)>;
            // Equal indices mean registry holds the same type, so std::get cannot throw. The
            // monostate branch is never taken, because an empty final record returned above, but
            // it must still compile; if constexpr keeps std::get and FillFrom out of it.
            if constexpr (!std::is_same_v<Kind, std::monostate>) {
                const Kind& from = std::get<Kind>(registry);
                if (SameObject(into, from)) {
                    FillFrom(into, from);
                }
            }
        },
        merged);
    return merged;
}

} // namespace whois
