/*
 * Tells whether a path lies in a share's recycle folder. KESTShareIsShareRecycle finds the share
 * by the path, and InShareRecycle then looks at the folders that follow the share's own path.
 */
#include <cstring>
#include <string>
#include <vector>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_record.h"
#include "text_lines.h"

namespace {

constexpr char kRecycle[] = "#recycle";

bool IsRecycle(const std::vector<std::string> &components, size_t index)
{
    return index < components.size() && components[index] == kRecycle;
}

}  // namespace

// Only the lengths of the two paths are compared, so the caller must pass a share that the path
// belongs to.
bool kest::shares::share::InShareRecycle(const char *path, const KESTSHARE &share)
{
    const size_t length = strlen(path);
    const size_t sharePath = strlen(share.szPath);
    if (length <= 1 || path[0] != '/' || sharePath > length) {
        return false;
    }
    std::string rest(path + sharePath);
    // Split keeps empty fields, so the slash must go for the first folder to be component 0:
    // "/#recycle/a" becomes "#recycle/a".
    if (!rest.empty() && rest[0] == '/') {
        rest.erase(0, 1);
    }
    std::vector<std::string> components =
        kest::core::Split(rest, "/", kest::core::EmptyFields::kKeep);
    if (IsRecycle(components, 0)) {
        return true;
    }
    if (strncmp(share.szName, "homes", 5) == 0) {
        // A domain user's home is three folders deep: @DH-<domain>/<n>/<user>-<n>.
        if (rest.compare(0, 4, "@DH-") == 0 && IsRecycle(components, 3)) {
            return true;
        }
        // Other homes are one folder deep: in "amy/#recycle/a" the recycle folder is component 1.
        if (IsRecycle(components, 1)) {
            return true;
        }
    }
    return false;
}

int KESTShareIsShareRecycle(const char *szPath)
{
    if (szPath == nullptr || strlen(szPath) <= 1 || szPath[0] != '/') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    KESTSHARE *share = nullptr;
    if (KESTShareGetByAttrStr(szPath, 1, &share) != 0) {
        KESTShareFree(share);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    bool recycle = kest::shares::share::InShareRecycle(szPath, *share);
    KESTShareFree(share);
    return recycle ? 1 : 0;
}
