#pragma once

#include "records/Record.h"

#include <string_view>

namespace whois {

// The record an RDAP answer (JSON as received) states: a domain, an IP network or an
// autnum object, read from the members the README's "RDAP answers as text" tables name, with
// status values mapped to EPP codes and dates converted to UTC. An error object, another
// object class or text that is not JSON gives an empty record. Never fails.
Record RecordFromRdap(std::string_view json);

} // namespace whois
