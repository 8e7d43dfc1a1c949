/*
 * Holds the label tables that a whois answer reader consults. They say which labelled lines give
 * which record field, which bare heading lines open a section, which first-line labels make a
 * paragraph the object's own, a name-server list or a foreign object, and which labels carry a
 * paragraph's handle. Each table is a constexpr array in an anonymous namespace, reachable only
 * through the four accessors at the end. Rows are tried in array order, so one label can appear in
 * several rows that differ by record kind, scope or server. Moving a row can change which one
 * answers a line.
 */
#include "records/WhoisForms.h"

#include <array>

namespace whois {
namespace {

constexpr std::uint8_t D = kDomainKind;
constexpr std::uint8_t I = kIpNetworkKind;
constexpr std::uint8_t A = kAsNumberKind;
constexpr std::uint8_t N = kNumberKinds;

using enum Field;

// The Scope aliases name where a label is found. InRecord is Scope::Object: the object's own lines
// outside any heading block.
constexpr Scope InRecord = Scope::Object;
// UnderDomain is in force only beneath a Domain heading, so the .ee row "name" gives the domain
// there, and a "name:" line anywhere else is not taken as one.
constexpr Scope UnderDomain = Scope::Domain;
// Beneath holder and registrar headings only rows of that scope are read, which lets one label
// mean different things by place. "Organization" gives the registrar under a Registrar heading and
// the holder under a Registrant heading. As a domain's own line it gives the holder only in
// whois.jprs.jp answers. "Name" likewise splits between the registrar, the holder and linked
// objects.
constexpr Scope UnderRegistrant = Scope::Registrant;
// The first unlabelled line under a Registrar heading is its name by the section rule; these rows
// cover the labelled lines there.
constexpr Scope UnderRegistrar = Scope::Registrar;
// UnderNameServers catches labelled lines such as .mx "DNS:" beneath a name-server heading;
// unlabelled lines there are name servers by the section rule alone.
constexpr Scope UnderNameServers = Scope::NameServers;
// InLinked rows are read in the paragraph that another line names by handle. Traced for AFNIC: the
// domain's "holder-c: X" is a Reference, and the paragraph whose "nic-hdl:" line holds X is found
// through the handle table. That paragraph is Foreign by the object table, so it is read only
// through this link, and its "contact:" and "country:" lines give RegistrantOrganization and
// RegistrantCountry.
constexpr Scope InLinked = Scope::Linked;

// Sources name the registries whose recorded answers (tests/data/whois-samples and its
// forms/) write the label; the ICANN format is the gTLD registries' and registrars'.
constexpr FieldRow kFieldRows[] = {
    // The domain.
    {"Domain Name", Domain, D, InRecord, "",
     "ICANN format; CNNIC, .au, .co, .hk, .kr, .kz, .mx, .no, .ro, .sg, .tw"},
    {"domain", Domain, D, InRecord, "",
     "AFNIC, DENIC, .br, .is, .ie, .fi, .se, .cz, .at, .ru, .it, .lt, .lv, .th, IANA"},
    {"domainname", Domain, D, InRecord, "", ".lu"},
    {"Domain-name", Domain, D, InRecord, "", ".sk (no colon)"},
    {"domain_name", Domain, D, InRecord, "", ".nz"},
    {"Nome de domínio / Domain Name", Domain, D, InRecord, "", ".pt"},
    {"ドメイン名", Domain, D, InRecord, "", "JPRS a. [ドメイン名]"},
    {"도메인이름", Domain, D, InRecord, "", "whois.kr"},
    {"name", Domain, D, UnderDomain, "", ".ee Domain: / name:"},
    {"Query", Domain, D, InRecord, "whois.kenic.or.ke", "KENIC Domain Information / Query:"},
    {"ACE", Domain, D, InRecord, "whois.nic.cl", ".cl ACE: google.cl (RFC-3490, ...)"},

    // The registrar.
    {"Registrar", Registrar, D, InRecord, "",
     "ICANN format; Verisign, .ru, .fr, .cz, .se, .lt, .mx, .ro, .sg, .th"},
    {"Sponsoring Registrar", Registrar, D, InRecord, "", "Afilias, CNNIC, .co, .me"},
    {"Registrar Name", Registrar, D, InRecord, "", ".au, .hk, KENIC"},
    {"registrar-name", Registrar, D, InRecord, "", ".lu"},
    {"registrar_name", Registrar, D, InRecord, "", ".nz"},
    {"Current Registar", Registrar, D, InRecord, "", ".kz (its spelling)"},
    {"Authorized Agency", Registrar, D, InRecord, "", "whois.kr"},
    {"등록대행자", Registrar, D, InRecord, "", "whois.kr"},
    {"Registration Service Provider", Registrar, D, InRecord, "whois.twnic.net.tw", ".tw"},
    {"Organization", Registrar, D, UnderRegistrar, "", ".it Registrar / Organization:"},
    {"Name", Registrar, D, UnderRegistrar, "", "EURid, CIRA, .ee, .lv, .it"},
    {"Registrar IANA ID", RegistrarIanaId, D, InRecord, "", "ICANN format"},
    {"Sponsoring Registrar IANA ID", RegistrarIanaId, D, InRecord, "", "Afilias, .co"},

    // Dates.
    {"Creation Date", Created, D, InRecord, "", "ICANN format; Verisign 2014, CIRA, .es, .sg"},
    {"created", Created, D, InRecord, "", ".br, .is, .fi, .se, .ru, .pl, .it, KENIC, .no, IANA"},
    {"Created On", Created, D, InRecord, "", ".mx, JPRS [Created on], .lk, .tr"},
    {"Registered on", Created, D, InRecord, "", "Nominet, .ro"},
    {"registered", Created, D, InRecord, "", ".cz, .lt, .ee, .lu"},
    {"Registration Date", Created, D, InRecord, "", "CNNIC"},
    {"Registration Time", Created, D, InRecord, "", "CNNIC"},
    {"Registered Date", Created, D, InRecord, "", "whois.kr"},
    {"등록일", Created, D, InRecord, "", "whois.kr"},
    {"登録年月日", Created, D, InRecord, "", "JPRS"},
    {"domain_dateregistered", Created, D, InRecord, "", ".nz"},
    {"Domain Create Date", Created, D, InRecord, "", ".me"},
    {"Domain Registration Date", Created, D, InRecord, "", ".co"},
    {"registration", Created, D, InRecord, "", ".ie"},
    {"Domain created", Created, D, InRecord, "", ".kz"},
    {"Created date", Created, D, InRecord, "", ".th"},
    {"Domain Name Commencement Date", Created, D, InRecord, "", ".hk"},
    {"Record Created", Created, D, InRecord, "", ".my"},
    {"record created", Created, D, InRecord, "", "RU-CENTER record created: 2000.03.25 23:20:39"},
    {"Data de registo / Creation Date (dd/mm/yyyy)", Created, D, InRecord, "", ".pt"},

    {"Updated Date", Updated, D, InRecord, "", "ICANN format; Verisign 2014, CIRA, .th"},
    {"Update Date", Updated, D, InRecord, "", "GoDaddy"},
    {"Last updated", Updated, D, InRecord, "", "Nominet, .no, JPRS [Last Updated]"},
    {"changed", Updated, D, InRecord, "", "DENIC, .br, .at, .cz, .lv, .ee, IANA"},
    {"last-update", Updated, D, InRecord, "", "AFNIC, .sk"},
    {"Last Modified", Updated, D, InRecord, "", ".au, .pl, .kz"},
    {"modified", Updated, D, InRecord, "", ".fi, .se, KENIC"},
    {"Last Updated On", Updated, D, InRecord, "", ".mx"},
    {"Last Update", Updated, D, InRecord, "", ".it"},
    {"Last Updated Date", Updated, D, InRecord, "", "whois.kr"},
    {"최근 정보 변경일", Updated, D, InRecord, "", "whois.kr"},
    {"最終更新", Updated, D, InRecord, "", "JPRS"},
    {"Domain Last Updated Date", Updated, D, InRecord, "", ".me, .co"},
    {"Record last updated on", Updated, D, InRecord, "", ".lk"},
    {"domain_datelastmodified", Updated, D, InRecord, "", ".nz"},
    {"Modified Date", Updated, D, InRecord, "", ".sg"},
    {"Record Last Modified", Updated, D, InRecord, "", ".my"},

    // The registry's expiry first: a registrar's own date may be empty (PIR, ICB).
    {"Registry Expiry Date", Expires, D, InRecord, "", "ICANN format, registries"},
    {"Registrar Registration Expiration Date", Expires, D, InRecord, "",
     "ICANN format, registrars"},
    {"Expiration Date", Expires, D, InRecord, "", "Verisign 2014, CNNIC, .es, .mx, .sg, whois.kr"},
    {"Expiry date", Expires, D, InRecord, "", "Nominet, CIRA, AFNIC, .hk"},
    {"Expiration Time", Expires, D, InRecord, "", "CNNIC"},
    {"expires", Expires, D, InRecord, "", ".br, .is, .fi, .se, KENIC"},
    {"paid-till", Expires, D, InRecord, "", ".ru"},
    {"Expire Date", Expires, D, InRecord, "", ".it"},
    {"expire", Expires, D, InRecord, "", ".cz, .ee"},
    {"Expires on", Expires, D, InRecord, "", "JPRS [Expires on], .lk, .tr"},
    {"사용 종료일", Expires, D, InRecord, "", "whois.kr"},
    {"有効期限", Expires, D, InRecord, "", "JPRS"},
    {"Domain Expiration Date", Expires, D, InRecord, "", ".me, .co"},
    {"domain_datebilleduntil", Expires, D, InRecord, "", ".nz"},
    {"Valid-date", Expires, D, InRecord, "", ".sk"},
    {"renewal", Expires, D, InRecord, "", ".ie"},
    {"renewal date", Expires, D, InRecord, "", ".pl"},
    {"Exp date", Expires, D, InRecord, "", ".th"},
    {"expires at", Expires, D, InRecord, "", ".bg"},
    {"Record Expired", Expires, D, InRecord, "", ".my"},
    {"Data de expiração / Expiration Date (dd/mm/yyyy)", Expires, D, InRecord, "", ".pt"},

    // Status, name servers, DNSSEC.
    {"Domain Status", Status, D, InRecord, "", "ICANN format; CNNIC, .me, .sg, .kz"},
    {"Status", Status, D, InRecord, "", "Verisign 2014, .au, .se, .it"},
    {"Name Server", NameServer, D, InRecord, "",
     "ICANN format; CNNIC, .au, .co, .th, JPRS [Name Server]"},
    {"Name Servers", NameServer, D, InRecord, "", "eNom"},
    {"nserver", NameServer, D, InRecord, "",
     "DENIC, AFNIC, .br, .is, .ie, .fi, .se, .cz, .at, .ru, .lu, .ee, .lv, IANA"},
    {"Nameserver", NameServer, D, InRecord, "", ".lt, .ro, .pt"},
    {"nameservers", NameServer, D, InRecord, "", ".pl, .me"},
    {"Name Server #", NameServer, D, InRecord, "", ".es"},
    {"ns_name_#", NameServer, D, InRecord, "", ".nz"},
    {"dns_name", NameServer, D, InRecord, "", ".sk (no colon)"},
    {"Primary server", NameServer, D, InRecord, "", ".kz"},
    {"Secondary server", NameServer, D, InRecord, "", ".kz"},
    {"Host Name", NameServer, D, InRecord, "", "whois.kr"},
    {"호스트이름", NameServer, D, InRecord, "", "whois.kr"},
    {"ネームサーバ", NameServer, D, InRecord, "", "JPRS"},
    {"DNS", NameServer, D, UnderNameServers, "", ".mx Name Servers: / DNS:"},
    {"DNSSEC", Dnssec, D, InRecord, "",
     "ICANN format; CNNIC, .au, .bg, .ch, .is, .fi, .se, .pl, whois.kr"},
    {"domain_signed", Dnssec, D, InRecord, "", ".nz"},

    // The holder. A value that is the handle of another object of the answer (.cz, .at
    // "registrant: <handle>") names that object instead.
    {"Registrant Organization", RegistrantOrganization, D, InRecord, "", "ICANN format; .co, .me"},
    {"Organization", RegistrantOrganization, D, InRecord, "whois.jprs.jp",
     "JPRS g. [Organization]"},
    {"Registrant", RegistrantOrganization, D, InRecord, "",
     ".au, CNNIC, whois.kr, JPRS [Registrant]"},
    {"org", RegistrantOrganization, D, InRecord, "", ".ru"},
    {"owner", RegistrantOrganization, D, InRecord, "", ".br"},
    {"org-name", RegistrantOrganization, D, InRecord, "", ".lu"},
    {"Domain Holder", RegistrantOrganization, D, InRecord, "", ".th"},
    {"organisation", RegistrantOrganization, D, InRecord, "whois.iana.org", "IANA's TLD records"},
    {"組織名", RegistrantOrganization, D, InRecord, "", "JPRS f. [組織名]"},
    {"등록인", RegistrantOrganization, D, InRecord, "", "whois.kr"},
    {"Organization", RegistrantOrganization, D, UnderRegistrant, "", ".it"},
    {"Organisation", RegistrantOrganization, D, UnderRegistrant, "", "KENIC"},
    {"Organization Name", RegistrantOrganization, D, UnderRegistrant, "", ".kz"},
    {"Company English Name*", RegistrantOrganization, D, UnderRegistrant, "", ".hk"},
    {"Registrant Name", RegistrantOrganization, D, UnderRegistrant, "",
     ".es Registrant: / Registrant Name:"},
    {"Name", RegistrantOrganization, D, UnderRegistrant, "",
     "CIRA, .mx, .ee, .lv, .sg: the holder by name"},
    {"org-name", RegistrantOrganization, D, InLinked, "", "RIPE-style organisation objects"},
    {"org", RegistrantOrganization, D, InLinked, "", ".cz contact objects"},
    {"organization", RegistrantOrganization, D, InLinked, "", ".at"},
    {"contact", RegistrantOrganization, D, InLinked, "", "AFNIC nic-hdl objects"},
    {"Name", RegistrantOrganization, D, InLinked, "", ".no"},
    {"descr", RegistrantOrganization, D, InRecord, "", ".is, .ie, .fi: the holder's name first"},

    {"Registrant Country Code", RegistrantCountry, D, InRecord, "", ".co"},
    {"Registrant Country", RegistrantCountry, D, InRecord, "", "ICANN format"},
    {"Registrant Country/Economy", RegistrantCountry, D, InRecord, "", ".me"},
    {"org-country", RegistrantCountry, D, InRecord, "", ".lu"},
    {"registrant_contact_country", RegistrantCountry, D, InRecord, "", ".nz"},
    {"country", RegistrantCountry, D, InRecord, "", ".br"},
    {"Country", RegistrantCountry, D, UnderRegistrant, "", ".hk, .mx, .kz"},
    {"country", RegistrantCountry, D, InLinked, "", "AFNIC, .at, .no"},

    {"holder-c", Reference, D, InRecord, "", "AFNIC"},
    {"Domain Holder Handle", Reference, D, InRecord, "", ".no"},
    {"holder", Reference, D, InRecord, "", ".se"},

    // Address blocks and AS numbers.
    {"NetRange", Range, I, InRecord, "", "ARIN"},
    {"inetnum", Range, I, InRecord, "", "RIPE, APNIC, LACNIC (a prefix there), IANA"},
    {"inet6num", Range, I, InRecord, "", "RIPE, APNIC"},
    {"CIDR", Cidr, I, InRecord, "", "ARIN"},
    {"NetName", Name, I, InRecord, "", "ARIN, RIPE, APNIC netname"},
    {"NetHandle", Handle, I, InRecord, "", "ARIN"},
    {"aut-num", Number, A, InRecord, "", "RIPE, APNIC"},
    {"ASNumber", Number, A, InRecord, "", "ARIN"},
    {"as-block", Number, A, InRecord, "", "IANA"},
    {"as-name", Name, A, InRecord, "", "RIPE, APNIC"},
    {"ASName", Name, A, InRecord, "", "ARIN"},
    {"ASHandle", Handle, A, InRecord, "", "ARIN"},
    {"country", Country, N, InRecord, "", "RIPE, APNIC, LACNIC, ARIN's organisation"},
    {"country", Country, N, InLinked, "", "RIPE, APNIC organisation objects"},
    {"OrgName", Organization, N, InRecord, "", "ARIN"},
    {"org-name", Organization, N, InLinked, "", "RIPE, APNIC organisation objects"},
    {"owner", Organization, N, InRecord, "", "LACNIC"},
    {"organisation", Organization, N, InRecord, "whois.iana.org", "IANA"},
    {"Organization", Organization, N, InRecord, "", "ARIN, with the handle beside the name"},
    {"descr", Organization, N, InRecord, "", "RIPE, APNIC"},
    {"org", Reference, N, InRecord, "", "RIPE, APNIC"},
};

// Bare heading lines and the section each opens; a heading need not map to the section its words
// suggest. KENIC's "Registrar Information" opens Section::Object, so its lines go through InRecord
// rows such as "Registrar Name" rather than the UnderRegistrar ones. Contact headings map to
// Section::Other, so an administrative or technical contact's "Name:" or "Country:" cannot fill
// the holder's or registrar's fields.
constexpr SectionRow kSectionRows[] = {
    {"Domain name", Section::Domain, "Nominet, .ch, .lk"},
    {"Domain", Section::Domain, ".ee, .lv [Domain]"},
    {"Relevant dates", Section::Object, "Nominet"},
    {"Domain Information", Section::Object, "KENIC, .no"},
    {"Registrant", Section::Registrant,
     "Nominet, EURid, CIRA, .mx, .ee, KENIC, .it, .sg, .tw, .lk, .tr, .bg"},
    {"Holder of domain name", Section::Registrant, ".ch"},
    {"Holder", Section::Registrant, ".lv [Holder]"},
    {"Titular / Registrant", Section::Registrant, ".pt"},
    {"Registrant Contact Information", Section::Registrant, ".hk"},
    {"Organization Using Domain Name", Section::Registrant, ".kz"},
    {"Registrar", Section::Registrar, "Nominet, EURid, CIRA, .ee, .it, .lv, .pl"},
    {"Registrar Information", Section::Object, "KENIC"},
    {"Name servers", Section::NameServers, "Nominet, EURid, CIRA, .ch, .ee, KENIC, .mx, .sg"},
    {"Nameservers", Section::NameServers, ".it"},
    {"Nservers", Section::NameServers, ".lv [Nservers]"},
    {"Name Servers Information", Section::NameServers, ".hk"},
    {"Domain Servers", Section::NameServers, ".tr, .es"},
    {"Domain servers in listed order", Section::NameServers, ".tw, .lk"},
    {"Name Server Information", Section::NameServers, ".bg"},
    {"Nameserver Information", Section::NameServers, ".pt"},
    {"Servidores de nombre (Domain servers)", Section::NameServers, ".cl"},
    {"Administrative contact", Section::Other, "CIRA, .ee, .mx, .sg, .tw, .tr"},
    {"Administrative Contact Information", Section::Other, ".hk"},
    {"Administrative Contact/Agent", Section::Other, ".kz"},
    {"Admin Contact", Section::Other, "KENIC, .it"},
    {"Technical contact", Section::Other, "CIRA, .ee, .ch, .mx, .sg, .tw, .tr, KENIC"},
    {"Technical Contacts", Section::Other, ".it"},
    {"Technical Contact Information", Section::Other, ".hk"},
    {"Technical contact(s)", Section::Other, ".bg"},
    {"Billing Contact", Section::Other, "KENIC, .mx, .tr"},
    {"Tech", Section::Other, ".lv [Tech]"},
    {"Whois", Section::Other, ".lv [Whois]"},
    {"Onsite(s)", Section::Other, "EURid"},
    {"Entidade Gestora / Billing Contact", Section::Other, ".pt"},
    {"Responsável Técnico / Tech Contact", Section::Other, ".pt"},
};

// Paragraph roles keyed by the label of a paragraph's first line. The two "organisation" rows are
// tried in order. In whois.iana.org answers the first makes the paragraph the object's own, and
// its "organisation:" line then fills Organization or RegistrantOrganization through the IANA
// field rows. Elsewhere the second makes it Foreign, read only when linked, as by a RIPE "org:"
// line. "nsset" and "ns-list" paragraphs add only their name servers, and Verisign "Server Name"
// host paragraphs are read only when linked.
constexpr ObjectRow kObjectRows[] = {
    {"organisation", ObjectRole::Object, "whois.iana.org", "IANA: the TLD's sponsor"},
    {"organisation", ObjectRole::Foreign, "", "RIPE, APNIC"},
    {"person", ObjectRole::Foreign, "", "RIPE, APNIC, .is, .ie"},
    {"role", ObjectRole::Foreign, "", "RIPE, APNIC, .is"},
    {"irt", ObjectRole::Foreign, "", "APNIC"},
    {"mntner", ObjectRole::Foreign, "", "RIPE"},
    {"route", ObjectRole::Foreign, "", "APNIC"},
    {"route6", ObjectRole::Foreign, "", "RIPE, APNIC"},
    {"key-cert", ObjectRole::Foreign, "", "RIPE"},
    {"nic-hdl", ObjectRole::Foreign, "", "AFNIC"},
    {"nic-hdl-br", ObjectRole::Foreign, "", ".br, LACNIC"},
    {"contact", ObjectRole::Foreign, "", ".cz, IANA"},
    {"personname", ObjectRole::Foreign, "", ".at"},
    {"keyset", ObjectRole::Foreign, "", ".cz"},
    {"registrar", ObjectRole::Foreign, "whois.nic.fr", "AFNIC registrar objects"},
    {"Server Name", ObjectRole::Foreign, "", "Verisign host records"},
    {"nsset", ObjectRole::NameServers, "", ".cz"},
    {"ns-list", ObjectRole::NameServers, "", "AFNIC"},
};

// Labels whose value is the handle that links resolve to. Rows with firstLineOnly true count only
// as a paragraph's opening line, so a "contact:" or "organisation:" line inside another paragraph
// is not taken as that paragraph's own handle. "nic-hdl" and "nic-hdl-br" may stand anywhere, as
// in a RIPE person paragraph that opens with "person:" and gives "nic-hdl:" further down.
constexpr HandleRow kHandleRows[] = {
    {"organisation", true, "RIPE, APNIC organisation objects"},
    {"contact", true, ".cz contact objects"},
    {"NORID Handle", true, ".no"},
    {"nic-hdl", false, "AFNIC, RIPE, APNIC, .is, .ie, .at"},
    {"nic-hdl-br", false, ".br, LACNIC"},
};

} // namespace

// Each accessor returns a span over its whole array; the span owns nothing and points into static
// storage, so callers may keep it for the life of the program.
std::span<const FieldRow> FieldRows()
{
    // The array converts to a span of its full length, so adding or removing a row needs no change
    // here.
    return kFieldRows;
}

std::span<const SectionRow> SectionRows()
{
    return kSectionRows;
}

std::span<const ObjectRow> ObjectRows()
{
    return kObjectRows;
}

// Handle rows are what a Reference value such as holder-c or org is matched against to find the
// paragraph it names.
std::span<const HandleRow> HandleRows()
{
    return kHandleRows;
}

} // namespace whois
