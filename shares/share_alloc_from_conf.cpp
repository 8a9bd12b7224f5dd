/*
 * Builds a share record from a configuration section, cleaning its user lists against the default
 * user and group databases. Both stay open until RecordFromSection has finished with them.
 */
#include <cstdlib>

#include "kest_group.h"
#include "kest_share.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "share_from_section.h"

KESTSHARE *ShareAllocFromConf(const char *szName, const QLIBSZHASH *pSection)
{
    if (szName == nullptr || pSection == nullptr || QLIBCSzHashCount(pSection) < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return nullptr;
    }
    KEST_GROUP_DB *groups = KESTGroupDBOpenDefault();
    KEST_USER_DB *users = groups != nullptr ? KESTUserDBOpenDefault() : nullptr;
    // Covers a failure of either database, since users stays null when groups did not open.
    if (users == nullptr) {
        KESTGroupDBClose(groups);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return nullptr;
    }
    char *buffer = nullptr;
    size_t size = 0;
    // The calls share one buffer, so each result is copied out before the next call can overwrite
    // it.
    auto clean = [&](const char *list, std::string &cleaned) {
        if (KESTUserGetValidUserList2(list, &buffer, &size, groups, users) != 0) {
            return -1;
        }
        cleaned = buffer;
        return 0;
    };
    KESTSHARE *share = kest::shares::share::RecordFromSection(szName, pSection, clean);
    free(buffer);
    KESTUserDBClose(users);
    KESTGroupDBClose(groups);
    return share;
}
