#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace whois {

// What a labelled line of a whois answer gives.
enum class Field : std::uint8_t {
    Domain,
    Registrar,
    RegistrarIanaId,
    Created,
    Updated,
    Expires,
    Status,
    NameServer,
    Dnssec,
    RegistrantOrganization,
    RegistrantCountry,
    Reference, // the handle of another object of the answer that describes the holder
    Range,
    Cidr,
    Number,
    Name,
    Handle,
    Country,
    Organization,
};

// The records a row serves.
enum RecordKinds : std::uint8_t {
    kDomainKind = 1,
    kIpNetworkKind = 2,
    kAsNumberKind = 4,
    kNumberKinds = kIpNetworkKind | kAsNumberKind,
};

// Where in an answer a row's label is read.
enum class Scope : std::uint8_t {
    Object,      // the object's own lines, outside the blocks below
    Domain,      // under a heading for the domain
    Registrant,  // under a heading for the holder; no other rows are read there
    Registrar,   // under a heading for the registrar; no other rows are read there
    NameServers, // under a heading for the name servers
    Linked,      // in the object that another line names by its handle (holder-c, org)
};

// One label as answers write it. Labels compare without regard to ASCII case, runs of
// blanks, leading '*' and trailing dots; '#' stands for digits, and a '*' at the end for
// anything. Rows of a field are tried in table order: the first that gives a value wins.
struct FieldRow {
    std::string_view label;
    Field field;
    std::uint8_t kinds;
    Scope scope;
    std::string_view server; // only in this server's answers; empty for any server
    std::string_view source; // answers that write it
};

// A heading line with nothing after it, under which lines belong to one part of the record.
enum class Section : std::uint8_t {
    Object,      // lines read as the object's own
    Domain,      // the domain; its first unlabelled line is the name
    Registrant,  // the holder; its first unlabelled line is the holder's name
    Registrar,   // the registrar; its first unlabelled line is its name
    NameServers, // every unlabelled line is a name server
    Other,       // a contact or a note: nothing under it is read
};

struct SectionRow {
    std::string_view label;
    Section section;
    std::string_view source;
};

// What a paragraph (lines between blank ones) is, by the label of its first line.
enum class ObjectRole : std::uint8_t {
    Object,      // read as the object's own
    NameServers, // only its name servers are read
    Foreign,     // another object (a contact, a route, a host): read only when linked
};

struct ObjectRow {
    std::string_view label;
    ObjectRole role;
    std::string_view server;
    std::string_view source;
};

// The tables, rows in the order they are tried.
std::span<const FieldRow> FieldRows();
std::span<const SectionRow> SectionRows();
std::span<const ObjectRow> ObjectRows();

// A label whose value is the handle of the object its paragraph describes: as the
// paragraph's first line (RIPE "organisation:"), or anywhere in it ("nic-hdl:").
struct HandleRow {
    std::string_view label;
    bool firstLineOnly;
    std::string_view source;
};

std::span<const HandleRow> HandleRows();

} // namespace whois
