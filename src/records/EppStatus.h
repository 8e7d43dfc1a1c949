#pragma once

#include <string>
#include <string_view>

namespace whois {

// The EPP status code (RFC 5731, RFC 3915) a whois "Domain Status:" value states: its
// first word when that is a code in any case ("clientTransferProhibited https://icann.org/
// epp#..." and "OK" give "clientTransferProhibited" and "ok"), or the code's RDAP words
// ("CLIENT DELETE PROHIBITED"). Empty for a registry's own words ("ACTIVE", "connect").
std::string EppStatusFromWhois(std::string_view value);

// The EPP status code an RDAP status value maps to (RFC 8056: "client transfer prohibited",
// "active" for ok, "associated" for linked); empty for RDAP-only values ("locked").
std::string EppStatusFromRdap(std::string_view value);

} // namespace whois
