#pragma once

#include "records/Record.h"

#include <optional>
#include <string>
#include <string_view>

namespace whois {

// What the reader of an answer is told from outside the answer.
struct WhoisAnswerHints {
    std::string server;                  // the host that sent the answer
    std::optional<int> utcOffsetMinutes; // the zone of its dates that state none (JPRS: +540)
};

// The record a port-43 answer (UTF-8, as received) states, read by the table of field names
// and date forms of WhoisForms. Dates that state no zone are read in the hints' offset, else
// in the zone another date of the answer names ("(JST)"), else as UTC. Only the answer's
// first 20,000 lines are read. An answer that names no domain, address block or AS number
// gives an empty record. Never fails.
Record RecordFromWhoisText(std::string_view answer, const WhoisAnswerHints& hints);

} // namespace whois
