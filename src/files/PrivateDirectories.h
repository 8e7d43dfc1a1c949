#pragma once

#include <filesystem>

namespace whois {

// Makes `directory` and whatever is missing above it, each new one with mode 0700. 0 when
// `directory` is a directory afterwards, otherwise the errno that stopped it.
int MakePrivateDirectories(const std::filesystem::path& directory);

} // namespace whois
