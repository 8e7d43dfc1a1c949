#pragma once

#include "LookupBatch.h"

#include <string>

namespace whois::cli {

// One line on a terminal that says how a list of queries is going, redrawn in place: done and
// total, answered, limited, failed, the rate and the time left. Inactive, it writes nothing.
class StatusLine {
  public:
    // Active only where `fd` is a terminal and the user did not ask for quiet.
    StatusLine(int fd, bool active) : fd_(fd), active_(active) {}
    ~StatusLine() { Clear(); }
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    void Draw(const BatchProgress& progress);
    // Takes the line off the screen, before anything else is written there.
    void Clear();

  private:
    int fd_;
    bool active_;
    bool drawn_ = false;
};

// The words of the line, without the terminal's controls.
std::string StatusText(const BatchProgress& progress);

} // namespace whois::cli
