#pragma once

#include "lookup/LookupObserver.h"
#include "records/Record.h"

namespace whois {

// The record a lookup found: of the answer on display, with the members it lacks taken from
// the registry's answer when a registrar's is shown. Empty when the lookup found no record
// (no match, limited, failed). Never fails.
Record RecordOf(const LookupOutcome& outcome);

} // namespace whois
