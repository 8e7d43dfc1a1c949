/*
 * Escapes the gathered text when asked, then writes it out, retrying after interrupted and partial
 * writes; once a write fails, nothing more is written.
 */
#include "Output.h"

#include "EscapeControls.h"

#include <cerrno>

#include <unistd.h>

namespace whois::cli {

bool Output::Flush()
{
    if (escapeControls_) {
        pending_ = EscapeControls(pending_, LineBreaks::Keep);
    }
    std::string_view left = pending_;
    while (!left.empty() && error_ == 0) {
        const ssize_t written = ::write(fd_, left.data(), left.size());
        if (written > 0) {
            left.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            // A write of zero bytes sets no errno, so EIO is recorded instead, and that ends the
            // loop.
            error_ = written < 0 ? errno : EIO;
        }
    }
    pending_.clear();
    return error_ == 0;
}

} // namespace whois::cli
