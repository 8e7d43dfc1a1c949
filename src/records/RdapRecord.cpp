/*
 * Builds a typed Record from RDAP JSON for domain, ip network and autnum objects; any other class
 * or a body that does not parse gives std::monostate. Each reader passes member text through
 * CleanValue and Public, which blanks withheld values, and then through parsers such as
 * DomainNameFrom, NameServerFrom, AddressRangeFrom, AsNumberFrom and CountryFrom, leaving a field
 * empty when parsing fails. Unlike the text writers, the record keeps normalised values: EPP codes
 * for statuses, UTC for dates, digit-only IANA IDs, merged repeats.
 */
#include "records/RdapRecord.h"

#include "records/EppStatus.h"
#include "records/RecordDate.h"
#include "records/RecordValues.h"

#include "rdap/RdapEntities.h"
#include "rdap/RdapJson.h"
#include "rdap/RdapVCard.h"

#include <unordered_set>

namespace whois {
namespace {

// A member's text, clean, unless it is missing or withheld.
std::string Public(std::string_view text)
{
    // The withheld test runs on the cleaned text, so surrounding blanks do not hide a withheld
    // marker.
    std::string clean = CleanValue(text);
    return IsWithheld(clean) ? std::string() : clean;
}

std::string EventUtc(const Json& object, std::string_view action)
{
    const auto date = ReadDateValue(EventDate(object, action), DateContext{});
    // An event that is missing or whose date does not parse gives empty.
    return date ? date->utc : std::string();
}

std::optional<DomainName> DomainNameOf(const Json& object)
{
    // unicodeName is tried when ldhName fails to parse as a domain name, not only when it is
    // empty.
    if (auto name = DomainNameFrom(CleanValue(StringMember(object, "ldhName")))) {
        return name;
    }
    return DomainNameFrom(CleanValue(StringMember(object, "unicodeName")));
}

// Values in the order sent, each once.
class OrderedSet {
  public:
    void Add(std::string value)
    {
        // Empty values are dropped, so statuses with no EPP code and name servers that do not
        // parse leave no entry; repeats are compared exactly, case included.
        if (!value.empty() && seen_.insert(value).second) {
            values_.push_back(std::move(value));
        }
    }
    std::vector<std::string> Take() { return std::move(values_); }

  private:
    std::vector<std::string> values_;
    std::unordered_set<std::string> seen_;
};

DomainRecord ReadDomain(const Json& domain)
{
    DomainRecord record;
    if (const auto name = DomainNameOf(domain)) {
        record.domain = name->ascii;
        record.unicode = name->unicode;
    }
    if (const Json* registrar = FirstEntityWithRole(domain, "registrar")) {
        const RdapVCard card = ReadVCard(*registrar);
        // The registrar's vCard name is used, else its organization, each blank when withheld.
        record.registrar = Public(card.name);
        if (record.registrar.empty()) {
            record.registrar = Public(card.organization);
        }
        const std::string id = CleanValue(IanaRegistrarId(*registrar));
        // The IANA ID is kept only when it is all digits; "146" is kept, "N/A" or "146 " after
        // cleaning with any other byte is dropped.
        if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) {
            record.registrarIanaId = id;
        }
    }
    record.created = EventUtc(domain, "registration");
    record.updated = EventUtc(domain, "last changed");
    if (record.updated.empty()) {
        record.updated = EventUtc(domain, "last update");
    }
    record.expires = EventUtc(domain, "expiration");
    // Statuses become EPP codes with repeats merged: "client hold" sent twice gives one
    // "clientHold", and "locked" gives nothing.
    if (const auto* statuses = ArrayMember(domain, "status")) {
        OrderedSet codes;
        for (const Json& status : *statuses) {
            if (const auto* text = status.get_ptr<const Json::string_t*>()) {
                codes.Add(EppStatusFromRdap(*text));
            }
        }
        record.status = codes.Take();
    }
    if (const auto* nameservers = ArrayMember(domain, "nameservers")) {
        OrderedSet names;
        for (const Json& nameserver : *nameservers) {
            auto name = NameServerFrom(CleanValue(StringMember(nameserver, "ldhName")));
            if (!name) {
                name = NameServerFrom(CleanValue(StringMember(nameserver, "unicodeName")));
            }
            names.Add(name.value_or(""));
        }
        record.nameServers = names.Take();
    }
    if (const Json* secureDns = MemberOf(domain, "secureDNS")) {
        if (const Json* signedDelegation = MemberOf(*secureDns, "delegationSigned");
            signedDelegation != nullptr && signedDelegation->is_boolean()) {
            // dnssec is set only from a boolean; otherwise it keeps the record's default.
            record.dnssec = signedDelegation->get<bool>();
        }
    }
    // Here only the domain's own first registrant is read, while network and autnum records use
    // RegistrantEntity over nested entities.
    if (const Json* registrant = FirstEntityWithRole(domain, "registrant")) {
        const RdapVCard card = ReadVCard(*registrant);
        record.registrantOrganization = Public(card.organization);
        record.registrantCountry = CountryFrom(Public(card.country));
    }
    return record;
}

// The registrant organisation's name, as the text of the block shows it.
std::string OrganizationOf(const Json& object)
{
    // The registrant is chosen from nested entities with organisations preferred; the pointer
    // stays valid after the vector is gone because it points into `object`.
    const Json* registrant = RegistrantEntity(CollectEntities(object));
    if (registrant == nullptr) {
        return {};
    }
    const RdapVCard card = ReadVCard(*registrant);
    std::string name = Public(card.name);
    return name.empty() ? Public(card.organization) : name;
}

IpNetworkRecord ReadNetwork(const Json& network)
{
    IpNetworkRecord record;
    const std::string start = CleanValue(StringMember(network, "startAddress"));
    const std::string end = CleanValue(StringMember(network, "endAddress"));
    // A range is formed only when both ends are present, joined as "start - end" for
    // AddressRangeFrom; a range that does not parse leaves it empty.
    if (!start.empty() && !end.empty()) {
        record.range = AddressRangeFrom(start + " - " + end).value_or("");
    }
    if (const auto* cidrs = ArrayMember(network, "cidr0_cidrs")) {
        for (const Json& cidr : *cidrs) {
            std::string prefix = CleanValue(StringMember(cidr, "v4prefix"));
            if (prefix.empty()) {
                prefix = CleanValue(StringMember(cidr, "v6prefix"));
            }
            const Json* length = MemberOf(cidr, "length");
            // Unlike the text, an entry without an integer length is left out entirely here.
            if (prefix.empty() || length == nullptr || !length->is_number_integer()) {
                continue;
            }
            record.cidr += (record.cidr.empty() ? "" : ", ") + prefix + "/" + ScalarText(*length);
        }
    }
    record.name = Public(StringMember(network, "name"));
    record.handle = Public(StringMember(network, "handle"));
    record.country = CountryFrom(Public(StringMember(network, "country")));
    record.organization = OrganizationOf(network);
    return record;
}

AsNumberRecord ReadAutnum(const Json& autnum)
{
    AsNumberRecord record;
    const Json* start = MemberOf(autnum, "startAutnum");
    const Json* end = MemberOf(autnum, "endAutnum");
    const std::string first = start == nullptr ? std::string() : ScalarText(*start);
    // A missing end takes the start's value, so start 64496 with no end gives "64496-64496" for
    // AsNumberFrom; an end present but empty gives the start alone.
    const std::string last = end == nullptr ? first : ScalarText(*end);
    if (!first.empty()) {
        record.number = AsNumberFrom(last.empty() ? first : first + "-" + last).value_or("");
    }
    record.name = Public(StringMember(autnum, "name"));
    record.handle = Public(StringMember(autnum, "handle"));
    record.country = CountryFrom(Public(StringMember(autnum, "country")));
    record.organization = OrganizationOf(autnum);
    return record;
}

} // namespace

Record RecordFromRdap(std::string_view json)
{
    const auto object = ParseRdapObject(json);
    if (!object) {
        return std::monostate{};
    }
    const std::string_view objectClass = StringMember(*object, "objectClassName");
    // The object class is compared ignoring case; the three known classes are tried in turn.
    if (EqualsIgnoringCase(objectClass, "domain")) {
        return ReadDomain(*object);
    }
    if (EqualsIgnoringCase(objectClass, "ip network")) {
        return ReadNetwork(*object);
    }
    if (EqualsIgnoringCase(objectClass, "autnum")) {
        return ReadAutnum(*object);
    }
    return std::monostate{};
}

} // namespace whois
