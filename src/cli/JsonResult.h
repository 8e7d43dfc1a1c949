#pragma once

#include "LookupBatch.h"

#include "lookup/FailureText.h"

#include <string>

namespace whois::cli {

// One query's result as one line of JSON (without its line end): query, outcome, protocol,
// server, record, text, failures and, for an RDAP answer, rdap, the JSON as received. Never
// fails: text that is not UTF-8 is written with U+FFFD in its place.
std::string JsonResult(const BatchResult& result, const FailureBounds& bounds);

} // namespace whois::cli
