#ifndef KEST_DISKS_SWAP_DISKS_H
#define KEST_DISKS_SWAP_DISKS_H

// The list of internal disks that carry swap: "swap_disks" of the system
// settings holds their indexes separated by blanks, /tmp/swap_disks a copy.

#include <memory>
#include <string>

#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "shared_names.h"

namespace kest::disks {

constexpr const char *kSwapKey = "swap_disks";
constexpr const char *kSystemSettings = QLIB_INFO_CONF;
constexpr const char *kSwapCopy = KEST_SWAP_DISKS_COPY;

struct ListDeleter {
    void operator()(QLIBSZLIST *list) const { QLIBCSzListFree(list); }
};
using List = std::unique_ptr<QLIBSZLIST, ListDeleter>;

// The disk's index as the list writes it, when the disk is internal: 1 with
// the text, 0 for a disk of another kind, -1 for none (QLIB_ERR_BAD_PARAMETER) or one that
// cannot be parsed (logged).
inline int SwapIndexOf(const char *disk, std::string *index)
{
    if (disk == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_DISK_PATH path;
    if (KESTDiskPathParse(disk, &path) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to parse disk %s topology", disk);
        return -1;
    }
    if (path.diskType != KEST_DISK_TYPE_INTERNAL) {
        return 0;
    }
    *index = std::to_string(path.diskIndex);
    return 1;
}

// The items of a list value; null (logged) when it cannot be split.
inline List SplitSwapList(const char *value)
{
    List items(QLIBCSzListAlloc(512));
    PQLIBSZLIST raw = items.release();
    if (raw == nullptr || QLIBCStrTok(value, " \n", &raw) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Key token failed, %s", value);
        QLIBCSzListFree(raw);
        return List();
    }
    return List(raw);
}

inline bool HasItem(const QLIBSZLIST *list, const std::string &item)
{
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        if (item == QLIBCSzListItem(list, i)) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::disks

#endif
