#include <cstring>
#include <string>
#include <vector>

#include "kest_share.h"
#include "qlib_err.h"
#include "share_text.h"

namespace {

constexpr char kRecycle[] = "#recycle";

bool IsRecycle(const std::vector<std::string> &components, size_t index)
{
    return index < components.size() && components[index] == kRecycle;
}

}  // namespace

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
    std::string rest(szPath + strlen(share->szPath));
    bool homes = strncmp(share->szName, "homes", 5) == 0;
    KESTShareFree(share);
    if (!rest.empty() && rest[0] == '/') {
        rest.erase(0, 1);
    }
    std::vector<std::string> components = kest::shares::share::Split(rest, '/');
    if (IsRecycle(components, 0)) {
        return 1;
    }
    if (homes) {
        // A domain user's home is three folders deep: @DH-<domain>/<n>/<user>-<n>.
        if (rest.compare(0, 4, "@DH-") == 0 && IsRecycle(components, 3)) {
            return 1;
        }
        if (IsRecycle(components, 1)) {
            return 1;
        }
    }
    return 0;
}
