#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace whois::cli {

// One query to look up, or a line that cannot be one and why.
struct QueryItem {
    std::string query;
    std::string refusal; // not empty: nothing is to be sent for it
};

// The queries of the command line, then those of a file, one a line, read as they are needed
// so that a long list is never held whole. Blank lines and lines starting with "#" are
// skipped; a line holding a control character, or longer than any query, is a refusal.
class QueryReader {
  public:
    // `file` empty: the arguments alone; "-": standard input.
    QueryReader(std::vector<std::string> arguments, const std::string& file);
    ~QueryReader();
    QueryReader(const QueryReader&) = delete;
    QueryReader& operator=(const QueryReader&) = delete;

    // False, with the reason, when the file cannot be opened.
    bool Open() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

    // The next query, or nothing after the last.
    std::optional<QueryItem> Next();

    // How many queries there are in all, when known: a regular file is counted when opened,
    // standard input once it has ended.
    std::optional<std::size_t> Total() const { return total_; }

  private:
    std::optional<std::string> NextLine();

    std::vector<std::string> arguments_;
    std::size_t nextArgument_ = 0;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool ended_ = false;
    std::string buffer_;
    std::size_t read_ = 0; // queries given out
    std::optional<std::size_t> total_;
    std::string error_;
};

// A query holding a control character, refused with these words; empty when it holds none.
std::string RefusalOf(const std::string& query);

} // namespace whois::cli
