#pragma once

#include "naming/WhoisQuery.h"
#include "servers/ServerFacts.h"

#include <string>
#include <string_view>

namespace whois {

// What to send `server` for `request` of `kind`: the first of the server's templates for that
// kind and locale with the request filled in, else the bare request (so for an unknown server
// and for a keyword query, always). Never fails.
std::string DecorateRequest(std::string_view request, QueryKind kind, const ServerFacts* server,
                            bool japaneseLocale);

// Whether the user reads Japanese: the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty starts with "ja". Empty values stand for unset ones.
bool JapaneseLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);

// The same from this process's environment.
bool JapaneseLocale();

} // namespace whois
