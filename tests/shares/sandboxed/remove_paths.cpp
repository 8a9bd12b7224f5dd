/*
 * Expands the paths with "*" into the names they match, then removes each with all below it, going
 * on after a failure.
 */
#include "remove_paths.h"

#include <filesystem>
#include <glob.h>
#include <system_error>

namespace kest::test {

bool RemovePaths(const std::vector<std::string> &paths)
{
    std::vector<std::string> found;
    for (const std::string &path : paths) {
        if (path.find('*') == std::string::npos) {
            found.push_back(path);
            continue;
        }
        glob_t matches = {};
        // A pattern without a match gives non-zero and adds nothing, so it does not count as a
        // failure.
        if (glob(path.c_str(), 0, nullptr, &matches) == 0) {
            found.insert(found.end(), matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
        }
        globfree(&matches);
    }
    bool removed = true;
    for (const std::string &path : found) {
        // A path that does not exist sets no error.
        std::error_code error;
        std::filesystem::remove_all(path, error);
        removed = removed && !error;
    }
    return removed;
}

}  // namespace kest::test
