#pragma once

#include "lookup/Route.h"
#include "lookup/ServerPacer.h"
#include "naming/WhoisQuery.h"
#include "text/Text.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace whois {

// A registry's port-43 answer shorter than this says next to nothing of the domain.
inline constexpr std::size_t kShortRegistryAnswer = 100;

// A port-43 answer as the lookup reads it, with what is known of the server that sent it.
struct ServerReading {
    std::string text; // the answer in UTF-8, by the server's character set
    Port43Reading::Kind kind = Port43Reading::Kind::Record;
    std::optional<std::chrono::seconds> wait; // Limited: the wait the answer states
};

// What `server` sent, read in its character set and judged by its texts. Never fails.
ServerReading ReadServerAnswer(const std::string& server, std::string_view bytes);

// The request line `server` expects for `request` (without its line end).
std::string DecorateRequestFor(const std::string& server, const std::string& request,
                               QueryKind kind, bool japaneseLocale);

// The name a server is paced by: the table's name for it, so that its aliases share its
// limits; else the name in lower case.
std::string PacingKey(const std::string& server);

// The limits `server` publishes; none when it publishes none or is not known.
std::vector<RateLimit> PublishedLimits(const std::string& server);

// True when IANA's answer is itself the record asked for: it names IANA's own server as the
// one to ask, or it is the record of the queried domain (IANA keeps .int and .arpa).
bool IsIanaOwnRecord(const Text& decoded, const std::string& named, const std::string& request,
                     const std::string& ianaServer);

} // namespace whois
