#ifndef KEST_SHARES_EA_PATH_PARTS_H
#define KEST_SHARES_EA_PATH_PARTS_H

// The pieces the metadata path builders cut a path into.

#include <string>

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

// Up to and including the last "/" (empty without one), and what follows.
inline std::string DirectoryPart(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
inline std::string LastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// D/@eaDir, or D/@eaDir/N for the per-file folder (type 0).
inline std::string MetadataDir(int type, const std::string &path)
{
    std::string dir = DirectoryPart(path) + "@eaDir";
    return type == 0 ? dir + "/" + LastComponent(path) : dir;
}

// Copies a result that fits (with its NUL) into out: false otherwise.
bool CopyOut(const std::string &result, char *out, int cbOut);

}  // namespace kest::shares::ea

#endif
