/*
 * Finds a free name beside a path by numbering it: "/a/b.txt" becomes "/a/b (1).txt", then "/a/b
 * (2).txt", up to 98. It only looks and creates nothing, so another process can still take the
 * name before the caller does.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "kest_file_copy.h"
#include "path_parts.h"
#include "qlib_err.h"

int KESTFileCopyUniqueName(const char *szPath, char *szOut, int cbOut)
{
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string stem(szPath);
    std::string extension;
    const size_t nameStart = kest::base::PathUpToName(stem).size();
    // The last dot of the whole path can sit in a folder's name: in "/a.d/b" it is before
    // nameStart, so "b" counts as having no extension.
    size_t dot = stem.rfind('.');
    // A name that begins with its only dot has no extension.
    if (dot != std::string::npos && dot > nameStart) {
        extension = stem.substr(dot + 1);
        stem.erase(dot);
    }
    for (int n = 1; n <= 98; ++n) {
        int length = dot != std::string::npos && dot > nameStart
                         ? snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d).%s", stem.c_str(),
                                    n, extension.c_str())
                         : snprintf(szOut, static_cast<size_t>(cbOut), "%s (%d)", stem.c_str(), n);
        if (length < 0 || length >= cbOut) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        struct stat st;
        // Only ENOENT means free; a stat that fails otherwise, say with EACCES, counts as taken
        // and the next number is tried.
        if (stat(szOut, &st) != 0 && errno == ENOENT) {
            return 0;
        }
    }
    QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
    return -1;
}
