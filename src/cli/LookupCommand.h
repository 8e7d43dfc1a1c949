#pragma once

#include "CommandLine.h"
#include "Output.h"

namespace whois::cli {

// Runs every query of `line` one after another as the window would, writing each final
// answer, as the server sent it, to `out` (a blank line between answers) and reasons and
// progress to `err`, names and queries there with their control characters escaped. Returns
// the exit status: 0 when every query got an answer, else 1; it stops at once when `out`
// cannot be written.
int RunLookups(const CommandLine& line, Output& out, Output& err);

} // namespace whois::cli
