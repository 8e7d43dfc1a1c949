/*
 * Builds the program's cache and configuration paths from the XDG variables or from HOME, without
 * touching the file system.
 */
#include "files/CacheDirectory.h"

#include <cstdlib>
#include <string_view>

namespace whois {
namespace {

constexpr std::string_view kProgramDirectory = "whois-desktop";

bool IsAbsolute(const char* path)
{
    // Unset, empty and relative values all fail here and fall through to HOME.
    return path != nullptr && path[0] == '/';
}

// "$<variable>/whois-desktop", else "$HOME/<fallback>/whois-desktop".
std::optional<std::filesystem::path> ProgramDirectory(const char* variable, const char* fallback)
{
    if (const char* base = std::getenv(variable); IsAbsolute(base)) {
        return std::filesystem::path(base) / kProgramDirectory;
    }
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) {
        // With HOME=/home/u and no XDG_CACHE_HOME, the cache path is /home/u/.cache/whois-desktop.
        return std::filesystem::path(home) / fallback / kProgramDirectory;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> CacheDirectory()
{
    return ProgramDirectory("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> ConfigDirectory()
{
    return ProgramDirectory("XDG_CONFIG_HOME", ".config");
}

} // namespace whois
