/*
 * Builds a file's sidecar path by putting "._" before its last name, so "/a/b" gives "/a/._b".
 */
#include "ea_path_parts.h"
#include "kest_ea.h"
#include "path_parts.h"
#include "qlib_err.h"

namespace {
// "._" and the name must stay within the 255 bytes of a file name.
constexpr size_t kSidecarNameMax = 253;
}  // namespace

int EAADPath(const char *szPath, char *szOut, int cbOut)
{
    using namespace kest::shares::ea;
    if (szPath == nullptr || szOut == nullptr || cbOut <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = WithoutTrailingSlash(szPath);
    std::string name = kest::base::PathName(path);
    if (name.size() > kSidecarNameMax) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        return -1;
    }
    std::string directory = kest::base::PathUpToName(path);
    // A failed CopyOut reports the same code as a name over the limit, so callers can test one
    // code for both.
    if (!CopyOut(directory + "._" + name, szOut, cbOut)) {
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        return -1;
    }
    return 0;
}
