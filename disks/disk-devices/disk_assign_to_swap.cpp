#include <string>

#include "file_trust.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "swap_disks.h"

using namespace kest::disks;

namespace {

// Reads, changes and writes the list; the caller holds lock_kestinfo.
int ChangeList(const std::string &index, int op)
{
    char value[256] = "";
    int got = QLIBCFileGetKeyValue(kSystemSettings, kSwapKey, value, sizeof value, 0);
    if (got < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Error happened when trying to get key %s from %s", kSwapKey,
                 kSystemSettings);
        return -1;
    }
    List items(QLIBCSzListAlloc(512));
    if (got > 0) {
        items = SplitSwapList(value);
    }
    if (!items) {
        return -1;
    }
    std::string text;
    for (int i = 0; i < QLIBCSzListCount(items.get()); ++i) {
        std::string item = QLIBCSzListItem(items.get(), i);
        if (op != KEST_SWAP_REMOVE || item != index) {
            text += item + " ";
        }
    }
    if (op == KEST_SWAP_ADD && !HasItem(items.get(), index)) {
        text += index + " ";
    }
    if (!text.empty()) {
        text.pop_back();
    }
    if (text.empty()) {
        // An empty list is no list: the key and its copy go, so that no stale
        // copy keeps a disk listed. The copy goes as a marker does: whatever
        // stands at its name, and a folder laid there is no list either.
        if (QLIBCFileRemoveKey(kSystemSettings, kSwapKey) < 0 ||
            !kest::core::ClearSharedMarker(kSwapCopy)) {
            QLIB_LOG(LOG_ERR, "%s:%d Error happened when trying to set key %s in %s", kSwapKey,
                     kSystemSettings);
            return -1;
        }
        return 0;
    }
    if (QLIBCFileSetKeyValue(kSystemSettings, kSwapKey, text.c_str(), QLIB_INFO_PAIR_FORMAT) != 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Error happened when trying to set key %s in %s", kSwapKey,
                 kSystemSettings);
        return -1;
    }
    return QLIBCINFOCopyKeyValToTmp(kSwapKey);
}

}  // namespace

int KESTDiskAssignToSwap(const char *szDisk, int op)
{
    std::string index;
    int internal = SwapIndexOf(szDisk, &index);
    if (internal <= 0) {
        if (internal == 0) {
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        }
        return -1;
    }
    // Other processes change the list too: one read-change-write at a time.
    kest::core::LockHold lock(QLIB_LOCK_KESTINFO, QLIB_LOCK_EXCLUSIVE, 5);
    if (!lock.Held()) {
        return -1;
    }
    if (ChangeList(index, op) != 0) {
        return -1;
    }
    return lock.Release() != 0 ? -1 : 0;
}
