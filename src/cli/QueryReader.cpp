/*
 * Hands out the command line's queries first, then those of a file or standard input, which is
 * read in chunks one line at a time. For a regular file, the constructor counts the queries ahead
 * of time with pread. Next trims each line and skips blank and comment lines. It turns over-long
 * lines and lines with control characters into refusals. NextLine keeps unread bytes in buffer_
 * between calls, and ended_ marks that the descriptor has nothing more to give.
 */
#include "QueryReader.h"

#include "EscapeControls.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace whois::cli {
namespace {

// Far longer than any query; a longer line is not one.
constexpr std::size_t kLongestLine = std::size_t{64} << 10;
constexpr std::size_t kChunk = std::size_t{64} << 10;

// Drops trailing carriage returns and spaces, then leading spaces, so "  a.com \r" becomes
// "a.com"; tabs are kept.
std::string Trimmed(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

bool IsQueryLine(const std::string& line)
{
    return !line.empty() && line.front() != '#';
}

// The queries in a regular file, counted without keeping its lines.
std::optional<std::size_t> CountQueries(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::size_t count = 0;
    std::string line;
    char chunk[kChunk];
    // pread at an explicit offset leaves the descriptor's own position unchanged, so NextLine
    // later reads from that same point.
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        at += got;
        // At most two non-space bytes are kept per line, so a huge line costs no memory.
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                count += IsQueryLine(Trimmed(std::move(line))) ? 1 : 0;
                line.clear();
            } else if (line.size() < 2) {
                // Whether a line is blank or a comment shows in its first bytes past spaces.
                if (chunk[i] != ' ' && chunk[i] != '\r') {
                    line += chunk[i];
                }
            }
        }
    }
    // A last line with no newline after it is counted too.
    count += IsQueryLine(Trimmed(std::move(line))) ? 1 : 0;
    return count;
}

} // namespace

std::string RefusalOf(const std::string& query)
{
    // Line breaks are escaped as well, so any control character makes the shown text differ from
    // the query.
    const std::string shown = EscapeControls(query, LineBreaks::Escape);
    if (shown == query) {
        return {};
    }
    return "the query \"" + shown + "\" holds a control character; nothing was sent";
}

QueryReader::QueryReader(std::vector<std::string> arguments, const std::string& file)
    : arguments_(std::move(arguments))
{
    // With no file, the total is just the arguments, and ended_ keeps NextLine from reading any
    // descriptor.
    if (file.empty()) {
        ended_ = true;
        total_ = arguments_.size();
        return;
    }
    if (file == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ownsFd_ = true;
        if (fd_ < 0) {
            error_ = "cannot read " + file + ": " + std::strerror(errno);
            ended_ = true;
            return;
        }
    }
    // For a pipe or a terminal the total stays unknown until Next reaches the end.
    if (const std::optional<std::size_t> lines = CountQueries(fd_)) {
        total_ = arguments_.size() + *lines;
    }
}

QueryReader::~QueryReader()
{
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<QueryItem> QueryReader::Next()
{
    if (nextArgument_ < arguments_.size()) {
        ++read_;
        const std::string& query = arguments_[nextArgument_++];
        return QueryItem{query, RefusalOf(query)};
    }
    while (std::optional<std::string> line = NextLine()) {
        if (line->size() > kLongestLine) {
            ++read_;
            return QueryItem{line->substr(0, 64) + "...", "a line of over " +
                                                              std::to_string(kLongestLine >> 10) +
                                                              " KiB is no query; nothing was sent"};
        }
        std::string query = Trimmed(std::move(*line));
        if (IsQueryLine(query)) {
            ++read_;
            std::string refusal = RefusalOf(query);
            return QueryItem{std::move(query), std::move(refusal)};
        }
    }
    // After the last query, the number given out is the total; this is how the total of standard
    // input becomes known.
    total_ = read_;
    return std::nullopt;
}

// The next line without its line end; a line too long to be a query is cut just past the
// bound, and the rest of it skipped.
std::optional<std::string> QueryReader::NextLine()
{
    bool skipping = false;
    std::string line;
    for (;;) {
        const std::size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            if (!skipping) {
                line += buffer_.substr(0, end);
            }
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!skipping) {
            line += buffer_;
            // One byte past the bound is kept so that the size check in Next sees the line as too
            // long; the rest up to the newline is dropped.
            if (line.size() > kLongestLine) {
                line.resize(kLongestLine + 1);
                skipping = true;
            }
        }
        buffer_.clear();
        if (ended_) {
            // At the end of input, an empty unfinished line means there are no more lines; a
            // nonempty one is the last line, which has no newline after it.
            if (line.empty() && !skipping) {
                return std::nullopt;
            }
            return line;
        }
        char chunk[kChunk];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A read error is treated like the end of input.
            ended_ = true;
            continue;
        }
        buffer_.assign(chunk, static_cast<std::size_t>(got));
    }
}

} // namespace whois::cli
