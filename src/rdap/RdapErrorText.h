#pragma once

#include <string>
#include <string_view>

namespace whois {

// Lines for the user after an HTTP error status from an RDAP server, `name` being what was
// asked. 404 gives `No match for "<name>".`, any other status a line naming the status; then,
// when the body is an RDAP error object, its title on a "Title:" line and each line of its
// description on a "Description:" line. Never fails.
std::string RdapErrorText(int httpStatus, std::string_view body, std::string_view name);

// What an RDAP error object says, its title and description, on one line: control bytes and
// line ends become spaces, runs of blanks one space. Empty when the body is no error object
// or says nothing. Never fails.
std::string RdapErrorWords(std::string_view body);

} // namespace whois
