/*
 * Creates each prefix of the path in turn with mode 0700, taking an existing prefix as it is. It
 * then stats the whole path, so an existing non-directory gives ENOTDIR.
 */
#include "files/PrivateDirectories.h"

#include <sys/stat.h>

#include <cerrno>

namespace whois {

int MakePrivateDirectories(const std::filesystem::path& directory)
{
    std::filesystem::path partial;
    for (const auto& part : directory) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    struct stat status {};
    if (::stat(directory.c_str(), &status) != 0) {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

} // namespace whois
