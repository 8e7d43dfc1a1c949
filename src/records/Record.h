#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace whois {

// The facts of an answer about a domain. An empty text or list was not in the answer (or
// was withheld there); nothing is filled in by guess.
struct DomainRecord {
    std::string domain;  // lower case A-labels, no trailing dot
    std::string unicode; // the same name in Unicode, only where it differs
    std::string registrar;
    std::string registrarIanaId;
    std::string created; // UTC, YYYY-MM-DDTHH:MM:SSZ
    std::string updated;
    std::string expires;
    std::vector<std::string> status;      // EPP status codes
    std::vector<std::string> nameServers; // lower case, in answer order, each once
    std::optional<bool> dnssec;
    std::string registrantOrganization;
    std::string registrantCountry;

    bool operator==(const DomainRecord&) const = default;
};

struct IpNetworkRecord {
    std::string range; // "<first> - <last>"
    std::string cidr;  // one or more prefixes, as the answer lists them
    std::string name;
    std::string handle;
    std::string country;
    std::string organization;

    bool operator==(const IpNetworkRecord&) const = default;
};

struct AsNumberRecord {
    std::string number; // "15169", or "264605-265628" for a block
    std::string name;
    std::string handle;
    std::string country;
    std::string organization;

    bool operator==(const AsNumberRecord&) const = default;
};

// What an answer says about the object asked for; monostate when it names none that a
// record knows (a limit message, "No match", an error).
using Record = std::variant<std::monostate, DomainRecord, IpNetworkRecord, AsNumberRecord>;

// The record as a JSON object with the members it holds: domain, unicode, registrar,
// registrar_iana_id, created, updated, expires, status, name_servers, dnssec,
// registrant_organization, registrant_country; range, cidr, name, handle, country,
// organization; number (an integer, or a string for a block). An empty record gives {}.
nlohmann::json RecordJson(const Record& record);

// RecordJson as compact text. Never throws: bytes that are not UTF-8 (only a record made by
// hand holds any) are written as U+FFFD.
std::string RecordJsonText(const Record& record);

// The record of a lookup that went from a registry to a registrar: the final answer's
// record, with the members it lacks taken from the registry's. The registry's record alone
// when the final one is empty; the final one alone when the two are of different objects
// (other kinds, other domain names, other blocks or AS numbers). Never changes its arguments.
Record MergeRecords(const Record& final, const Record& registry);

} // namespace whois
