#ifndef KEST_SHARES_EA_PATH_PARTS_H
#define KEST_SHARES_EA_PATH_PARTS_H

// The pieces the metadata path builders cut a path into.

#include <string>

#include "path_parts.h"

namespace kest::shares::ea {

// The path without one trailing "/".
inline std::string WithoutTrailingSlash(const char *path)
{
    std::string copy(path);
    if (!copy.empty() && copy.back() == '/') {
        copy.pop_back();
    }
    return copy;
}

// D/@eaDir, or D/@eaDir/N for the per-file folder (type 0).
inline std::string MetadataDir(int type, const std::string &path)
{
    std::string dir = base::PathUpToName(path) + "@eaDir";
    return type == 0 ? dir + "/" + base::PathName(path) : dir;
}

// The head of a stream file's name ("<head>@<stream>") for a last
// component: itself, or for one too long exactly 242 bytes.
std::string StreamFileHead(const std::string &name);

// Copies a result that fits (with its NUL) into out: false otherwise.
bool CopyOut(const std::string &result, char *out, int cbOut);

}  // namespace kest::shares::ea

#endif
