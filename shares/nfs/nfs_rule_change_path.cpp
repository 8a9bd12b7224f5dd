/*
 * Moves a path's rules to a new path: they are read under the old one, the list's head is given
 * the new one, and KESTNFSExtRuleSetAll gets both, dropping the old entries and adding the new. A
 * path without rules is a success with nothing written.
 */
#include <cstring>

#include "kest_nfs.h"
#include "qlib_err.h"
#include "nfs_lock.h"
#include "qlib_log.h"

int KESTNFSRuleChangePath(const char *szFile, const char *szOldPath, const char *szNewPath)
{
    if (szFile == nullptr || szFile[0] == '\0' || !KESTNFSIsVolumePath(szOldPath) ||
        !KESTNFSIsVolumePath(szNewPath) || strlen(szNewPath) >= KEST_NFS_PATH_SIZE) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad Parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The rules read must still be the file's when they are written back.
    kest::core::LockHold lock(QLIB_LOCK_EXPORTS, QLIB_LOCK_EXCLUSIVE,
                              kest::shares::nfs::kExportsLockSeconds);
    if (!lock.Held()) {
        return -1;
    }
    KEST_NFS_RULE_LIST *list = nullptr;
    int found = KESTNFSRuleGet(szFile, szOldPath, &list);
    int rc = 0;
    if (found < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get NFS rule by %s", szOldPath);
        rc = -1;
    } else if (found == 1) {
        // The length check at the top guarantees that the new path and its terminator fit.
        memcpy(list->szPath, szNewPath, strlen(szNewPath) + 1);
        if (KESTNFSExtRuleSetAll(szOldPath, list) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to set path NFS rule from %s to %s", szOldPath,
                     szNewPath);
            rc = -1;
        }
    }
    // Still null when no rules were found, which the free accepts.
    KESTNFSExtRuleListFree(list);
    return rc;
}
