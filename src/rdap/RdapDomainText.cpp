/*
 * Turns an RDAP domain object into whois-style "Key: value" lines on an RdapLines. WriteDomainText
 * writes the name, handle, port 43 server and event dates itself, then hands the same domain JSON
 * and line sink to the registrar, status, contact, name server and DNSSEC steps in a fixed order,
 * and ends with the database-update banner, notices and remarks. Each helper reads members through
 * the RdapJson accessors and returns early when the member it needs is absent, so a sparse answer
 * gives fewer lines rather than an error.
 */
#include "rdap/RdapEntities.h"
#include "rdap/RdapObjectText.h"
#include "rdap/RdapVCard.h"

namespace whois {
namespace {

void WriteRegistrar(const Json& domain, RdapLines& lines)
{
    // Only the domain's own entities are searched, and only the first one with the registrar role
    // is written.
    const Json* registrar = FirstEntityWithRole(domain, "registrar");
    if (registrar == nullptr) {
        return;
    }
    const RdapVCard card = ReadVCard(*registrar);
    // A registrar whose vCard name is blank is shown by its organization instead.
    lines.Field("Registrar", TrimBlank(card.name).empty() ? card.organization : card.name);
    lines.Field("Registrar IANA ID", IanaRegistrarId(*registrar));
    // The abuse contact is looked for among the registrar's own entities, not the domain's; only
    // its first email and first phone are written.
    if (const Json* abuse = FirstEntityWithRole(*registrar, "abuse")) {
        const RdapVCard contact = ReadVCard(*abuse);
        if (!contact.emails.empty()) {
            lines.Field("Registrar Abuse Contact Email", contact.emails.front());
        }
        if (!contact.phones.empty()) {
            lines.Field("Registrar Abuse Contact Phone", contact.phones.front());
        }
    }
}

// Street, phone, fax and email give one line per value in the order the card holds them; repeats
// are not removed here.
void WriteContact(const RdapVCard& card, const std::string& prefix, RdapLines& lines)
{
    lines.Field(prefix + " Name", card.name);
    lines.Field(prefix + " Organization", card.organization);
    for (const std::string& street : card.street) {
        lines.Field(prefix + " Street", street);
    }
    lines.MultiLineField(prefix + " Address", card.addressLabel);
    lines.Field(prefix + " City", card.city);
    lines.Field(prefix + " State/Province", card.region);
    lines.Field(prefix + " Postal Code", card.postalCode);
    lines.Field(prefix + " Country", card.country);
    for (const std::string& phone : card.phones) {
        lines.Field(prefix + " Phone", phone);
    }
    for (const std::string& fax : card.faxes) {
        lines.Field(prefix + " Fax", fax);
    }
    for (const std::string& email : card.emails) {
        lines.Field(prefix + " Email", email);
    }
}

void WriteContacts(const Json& domain, RdapLines& lines)
{
    const auto* entities = ArrayMember(domain, "entities");
    if (entities == nullptr) {
        return;
    }
    // Roles form the outer loop, so output is grouped in this order whatever order the entities
    // come in; an entity holding several of these roles is written once under each prefix.
    static constexpr std::pair<std::string_view, std::string_view> kRoles[] = {
        {"registrant", "Registrant"},
        {"administrative", "Admin"},
        {"technical", "Tech"},
        {"billing", "Billing"},
    };
    for (const auto& [role, prefix] : kRoles) {
        for (const Json& entity : *entities) {
            if (HasRole(entity, role)) {
                WriteContact(ReadVCard(entity), std::string(prefix), lines);
            }
        }
    }
}

void WriteNameServers(const Json& domain, RdapLines& lines)
{
    if (const auto* nameservers = ArrayMember(domain, "nameservers")) {
        for (const Json& nameserver : *nameservers) {
            // The ldhName is used unless it is blank, in which case the unicodeName stands in.
            const std::string_view name = StringMember(nameserver, "ldhName");
            lines.Field("Name Server",
                        TrimBlank(name).empty() ? StringMember(nameserver, "unicodeName") : name);
        }
    }
}

void WriteDnssec(const Json& domain, RdapLines& lines)
{
    const Json* secureDns = MemberOf(domain, "secureDNS");
    const Json* signedDelegation =
        secureDns == nullptr ? nullptr : MemberOf(*secureDns, "delegationSigned");
    // A DNSSEC line appears only when secureDNS.delegationSigned exists and is a JSON boolean; a
    // missing or string value gives no line at all.
    if (signedDelegation != nullptr && signedDelegation->is_boolean()) {
        lines.Field("DNSSEC", signedDelegation->get<bool>() ? "signedDelegation" : "unsigned");
    }
}

} // namespace

void WriteDomainText(const Json& domain, RdapLines& lines)
{
    const std::string_view ldhName = TrimBlank(StringMember(domain, "ldhName"));
    const std::string_view unicodeName = TrimBlank(StringMember(domain, "unicodeName"));
    // With only a unicodeName it is shown alone; when both are present and equal ignoring case,
    // e.g. "EXAMPLE.COM" and "example.com", only the ldhName is shown; when they differ both
    // appear as "ldh (unicode)".
    if (ldhName.empty()) {
        lines.Field("Domain Name", unicodeName);
    } else if (unicodeName.empty() || EqualsIgnoringCase(unicodeName, ldhName)) {
        lines.Field("Domain Name", ldhName);
    } else {
        lines.Field("Domain Name", std::string(ldhName) + " (" + std::string(unicodeName) + ")");
    }
    lines.Field("Registry Domain ID", StringMember(domain, "handle"));
    // The object's port43 member is shown as the registrar's whois server.
    lines.Field("Registrar WHOIS Server", StringMember(domain, "port43"));
    const std::string_view changed = EventDate(domain, "last changed");
    // "last changed" is preferred; "last update" is the fallback when that event has no date.
    lines.Field("Updated Date", changed.empty() ? EventDate(domain, "last update") : changed);
    lines.Field("Creation Date", EventDate(domain, "registration"));
    lines.Field("Registry Expiry Date", EventDate(domain, "expiration"));
    WriteRegistrar(domain, lines);
    if (const auto* statuses = ArrayMember(domain, "status")) {
        for (const Json& status : *statuses) {
            // Status entries that are not JSON strings are skipped.
            if (const auto* text = status.get_ptr<const Json::string_t*>()) {
                lines.Field("Domain Status", *text);
            }
        }
    }
    WriteContacts(domain, lines);
    WriteNameServers(domain, lines);
    WriteDnssec(domain, lines);
    const std::string_view databaseUpdate =
        TrimBlank(EventDate(domain, "last update of RDAP database"));
    // The banner is written only when that event has a non-blank date.
    if (!databaseUpdate.empty()) {
        lines.Line(">>> Last update of RDAP database: " + std::string(databaseUpdate) + " <<<");
    }
    WriteNotices(domain, "notices", lines);
    WriteNotices(domain, "remarks", lines);
}

} // namespace whois
