// A share created: its folder, and an encrypted share's lower folder, ready
// on a writable volume, then its record stored.

#include <sys/stat.h>
#include <string>

#include "kest_share.h"
#include "kest_share_change.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_set_change.h"
#include "share_set_steps.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace kest::shares::share_set {

namespace {

// A new share's folder at the path, held: the folder there (judged, as
// KESTShareCheckFolderState judged it, without following a link a user laid),
// or, where it was missing, a fresh one made in place of whatever file stood
// at the name. False (logged, the error state set) otherwise.
bool HoldNewShareFolder(const char *path, bool there, kest::core::Folder *folder)
{
    if (there) {
        if (kest::core::OpenTreeFolder(path, folder)) {
            return true;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Folder %s is not the share's own: refused", path);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return false;
    }
    kest::core::Folder parent;
    std::string name;
    struct stat st;
    // A file of the folder's name goes (a link as a link).
    if (!kest::core::OpenTreeParent(path, &parent, &name) ||
        (parent.StatChild(name.c_str(), &st) && !S_ISDIR(st.st_mode) &&
         !parent.RemoveFile(name.c_str())) ||
        !parent.MakeFolder(name.c_str(), 0777, folder)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir , path=%s\n", path);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    return true;
}

}  // namespace

int Create(KEST_SHARE_DB *db, KESTSHARE *share)
{
    KESTSHARE *existing = nullptr;
    if (KESTShareDBGet(db, share->szName, &existing) == 0) {
        KESTShareFree(existing);
        QLIB_LOG(LOG_ERR, "%s:%d Share named %s exised", share->szName);
        QLIB_ERR_SET(QLIB_ERR_SHARE_DB_SET);
        return -1;
    }
    KESTShareFree(existing);
    QLIBCErrSetCode(QLIB_ERR_NONE);
    int writable = ShareVolumeIsWritable(share->szPath);
    if (writable == 0 && QLIBCErrGet() != QLIB_ERR_READ_ONLY) {
        return -1;
    }
    int folder = KESTShareCheckFolderState(share->szPath);
    if (folder < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Folder %s of share %s cannot be used: refused", share->szPath,
                 share->szName);
        return -1;
    }
    if (folder == 0 && writable == 0) {
        return -1;
    }
    if (writable) {
        // Its mode set on the folder held, never on what a link in its
        // place would lead to.
        kest::core::Folder held;
        if (!HoldNewShareFolder(share->szPath, folder == 1, &held)) {
            return -1;
        }
        if (PlatShareDirCall(share->szPath) <= 0) {
            fchmod(held.Fd(), 0777);
        }
        if (Encrypted(*share)) {
            if (ShareWriteBioCheckAndSet(share->szPath) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to Check and Set write bio of share[%s]",
                         share->szName);
            }
            std::string lower;
            if (EncAction(KEST_SHARE_ENC_PATH_GET, share->szName, share, 0, &lower) != 0) {
                QLIB_LOG(LOG_ERR, "%s:%d get encpath [%s] failed.", share->szName);
                return -1;
            }
            int lowerState = KESTShareCheckFolderState(lower.c_str());
            kest::core::Folder lowerHeld;
            if (lowerState < 0 || !HoldNewShareFolder(lower.c_str(), lowerState == 1, &lowerHeld)) {
                return -1;
            }
            fchmod(lowerHeld.Fd(), 0777);
        }
    }
    return KESTShareDBSet(db, nullptr, share);
}

}  // namespace kest::shares::share_set
