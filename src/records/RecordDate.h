#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace whois {

// What a date's reader knows of the server that wrote it.
struct DateContext {
    std::string_view server;                 // its host; day/month forms are read per server
    std::optional<int> defaultOffsetMinutes; // the zone of its dates that state none
};

// A date read from the start of a value, before conversion to UTC.
struct ReadDate {
    std::string utc;                    // YYYY-MM-DDTHH:MM:SSZ
    std::optional<int> namedZoneOffset; // when the value names its zone ("(JST)", "EAT")
};

// The date (with its time, if any) at the start of `value` in UTC, read by the first date form
// that fits and converted from the zone the value states, else from the context's default
// offset, else read as UTC. A date without a time is read as the start of that day. Nothing
// when no form fits, the value names a zone not known here, or the date does not exist.
std::optional<ReadDate> ReadDateValue(std::string_view value, const DateContext& context);

} // namespace whois
