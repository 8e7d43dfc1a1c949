/*
 * Builds the progress text from a BatchProgress and draws it over the current terminal line, using
 * a carriage return and an erase-line sequence. Clear erases the line only after something was
 * drawn, and both do nothing while inactive.
 */
#include "StatusLine.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace whois::cli {
namespace {

void WriteAll(int fd, const std::string& text)
{
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        // A failed write drops the rest of the text without reporting it.
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string Duration(double seconds)
{
    // Rounded to whole seconds, then 3725 gives "1h02m", 125 gives "2m05s" and 42 gives "42s".
    const long long whole = std::llround(seconds);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lldh%02lldm", whole / 3600, whole % 3600 / 60);
    } else if (whole >= 60) {
        std::snprintf(text, sizeof text, "%lldm%02llds", whole / 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%llds", whole);
    }
    return text;
}

} // namespace

std::string StatusText(const BatchProgress& progress)
{
    const double seconds = std::chrono::duration<double>(progress.elapsed).count();
    // Queries done per elapsed second; with no time elapsed the rate is 0, which also leaves out
    // the time left.
    const double rate = seconds > 0 ? static_cast<double>(progress.done) / seconds : 0;
    std::string text = std::to_string(progress.done) + "/" +
                       (progress.total ? std::to_string(*progress.total) : std::string("?")) +
                       " done, " + std::to_string(progress.answered) + " answered, " +
                       std::to_string(progress.limited) + " limited, " +
                       std::to_string(progress.failed) + " failed";
    char perSecond[32];
    std::snprintf(perSecond, sizeof perSecond, ", %.1f/s", rate);
    text += perSecond;
    // Time left is (total - done) / rate, so 100 of 400 done at 2.0/s gives 150 s, "2m30s left";
    // the check keeps the unsigned subtraction from wrapping.
    if (progress.total && rate > 0 && *progress.total >= progress.done) {
        text +=
            ", " + Duration(static_cast<double>(*progress.total - progress.done) / rate) + " left";
    }
    return text;
}

void StatusLine::Draw(const BatchProgress& progress)
{
    if (!active_) {
        return;
    }
    WriteAll(fd_, "\r\x1b[K" + StatusText(progress));
    drawn_ = true;
}

void StatusLine::Clear()
{
    if (active_ && drawn_) {
        WriteAll(fd_, "\r\x1b[K");
        drawn_ = false;
    }
}

} // namespace whois::cli
