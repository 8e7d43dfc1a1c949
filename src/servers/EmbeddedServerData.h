#pragma once

#include <string_view>

// The files of data/servers, embedded at build time.
namespace whois::embedded {

extern const std::string_view kServersTable;
extern const std::string_view kRequestsTable;
extern const std::string_view kAnswersTable;

} // namespace whois::embedded
