/*
 * Makes paths absolute for the index queues and recognises those inside a share's recycle bin.
 */
#include "index_paths.h"

#include <climits>
#include <cstring>
#include <unistd.h>

#include "path_parts.h"

namespace kest::shares::index {

std::string Absolute(const char *path)
{
    if (path[0] == '/') {
        return path;
    }
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return "";
    }
    // "./a" loses its prefix, while "./" alone is kept.
    const char *rest = strlen(path) > 2 && strncmp(path, "./", 2) == 0 ? path + 2 : path;
    return base::PathJoin(cwd, rest);
}

bool InShareRecycle(const std::string &path, const KESTSHARE &share)
{
    size_t length = strlen(share.szPath);
    // The path must already be known to lie in this share, as only lengths are compared.
    // "#recycle/a" matches, "#recycled" does not.
    if (path.size() <= length) {
        return false;
    }
    std::string rest = path.substr(length + 1);
    return rest.compare(0, 8, "#recycle") == 0 && (rest.size() == 8 || rest[8] == '/');
}

}  // namespace kest::shares::index
