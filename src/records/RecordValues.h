#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace whois {

// `text` as one clean line of UTF-8: bytes that are not UTF-8 become U+FFFD, control
// characters and runs of blanks one space, no blanks at either end. Never fails.
std::string CleanValue(std::string_view text);

// Whether a clean value stands for no value: empty, a placeholder ("-", "N/A", "none",
// "Not assigned") or a registry's note that the data is withheld ("REDACTED FOR PRIVACY",
// "Data Protected", "Not Disclosed", ...).
bool IsWithheld(std::string_view value);

// A domain name as a record shows it: lower case A-labels without a trailing dot, and its
// Unicode form when that differs. Nothing unless the text's first word is a host name.
struct DomainName {
    std::string ascii;
    std::string unicode;
};
std::optional<DomainName> DomainNameFrom(std::string_view text);

// The host of a name-server value: the first word, or the last of a zone-file line
// "<domain> NS <host>", as a domain name without the addresses or notes beside it.
std::optional<std::string> NameServerFrom(std::string_view text);

// DNSSEC as the answer words it: true for signed delegations, false for unsigned ones,
// nothing for other words.
std::optional<bool> DnssecFrom(std::string_view text);

// A country as written, except that "US (UNITED STATES)" gives its code.
std::string CountryFrom(std::string_view text);

// An AS number or block: "AS15169" and "15169" give "15169", "264605-265628" and
// "AS1 - AS2" give "264605-265628" (a block of one number gives that number). Nothing for
// anything else.
std::optional<std::string> AsNumberFrom(std::string_view text);

// An address range "<start> - <end>" with single spaces around the dash; nothing unless the
// text holds one dash between two words.
std::optional<std::string> AddressRangeFrom(std::string_view text);

// The first and last address of a range "<start> - <end>" or of the first prefix of a list
// ("170.0.0.0/22, ..."), as 16-byte IPv6 addresses (IPv4 ones mapped), which compare in
// address order. Nothing unless both ends are addresses of one family, in order.
struct AddressBlock {
    std::array<unsigned char, 16> first{};
    std::array<unsigned char, 16> last{};
};
std::optional<AddressBlock> AddressBlockFrom(std::string_view text);

} // namespace whois
