// Moving a share's folder in the steps its callers take: copied into a
// staging folder on the new volume, moved from there into place, the staging
// folder cleaned up; or copied straight into an encrypted folder.

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "err_keeper.h"
#include "file-copy/acl_tool.h"
#include "file-copy/file_copy_steps.h"
#include "kest_ea_copy.h"
#include "kest_share_change.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_folder.h"
#include "share_set_steps.h"
#include "tree_path.h"

namespace {

using namespace kest::shares;

constexpr int kPathSize = 4096;

// The caller's cancellation, watched: the tree copy ends quietly when it is
// asked to, and a move must not take that end for a finished copy.
KEST_COPY_CANCEL_CB gCallerCancel;
bool gCancelled;

// What the staged copies read, by their place in "@tmp", from the copy to
// the step that puts them in place and removes their source.
std::map<std::string, copy::CopiedFiles> &StagedCopies()
{
    static std::map<std::string, copy::CopiedFiles> staged;
    return staged;
}

int WatchedCancel()
{
    if (gCallerCancel != nullptr && gCallerCancel() != 0) {
        gCancelled = true;
    }
    return gCancelled ? 1 : 0;
}

bool OnVolume(const char *path)
{
    return strncmp(path, "/volume", 7) == 0;
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The staged copy's place: the "@tmp" folder of the target's volume and the
// target's last component below it.
bool StagingOf(const char *szNew, std::string *staging, std::string *copy)
{
    char volume[kPathSize];
    char last[kPathSize];
    if (ShareMoveVolumePath(szNew, volume, sizeof volume) != 0 ||
        ShareMoveLastComponent(szNew, last, sizeof last) != 0) {
        return false;
    }
    *staging = std::string(volume) + "/" KEST_SHARE_TMP_DIR;
    *copy = *staging + "/" + last;
    return true;
}

// The target's volume must be mounted and writable.
bool VolumeReady(const char *szNew)
{
    char volume[kPathSize];
    KESTVOLINFOLIST info = {};
    if (ShareMoveVolumePath(szNew, volume, sizeof volume) != 0 ||
        KESTMountVolInfoGet(volume, &info) != 0 || !info.mounted) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get volume info = %s, kesterr=[0x%04X]", szNew,
                 QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_VOLUME_INFO);
        return false;
    }
    if (!info.writable) {
        QLIB_LOG(LOG_ERR, "%s:%d %s is crashed", volume);
        QLIB_ERR_SET(QLIB_ERR_READ_ONLY);
        return false;
    }
    return true;
}

// Copies the tree into a fresh folder: the copy stops at the first entry
// that fails or finds its name taken, and a cancellation counts as a
// failure. 0 or -1.
int CopyTree(const char *szFrom, const char *szTo, const KEST_COPY_OPTION *pOption,
             copy::CopiedFiles *copied)
{
    KEST_COPY_OPTION option = pOption != nullptr ? *pOption : KEST_COPY_OPTION{};
    option.move = 0;
    option.stopOnError = 1;
    if (pOption != nullptr) {
        option.copyAcl = 1;
    }
    gCallerCancel = option.pfnCancel;
    gCancelled = false;
    option.pfnCancel = WatchedCancel;
    int rc = copy::CopyDirectoryFresh(szFrom, szTo, &option, copied);
    gCallerCancel = nullptr;
    if (rc == 0 && gCancelled) {
        QLIB_ERR_SET(QLIB_ERR_CANCELLED);
        rc = -1;
    }
    return rc;
}

int CopyToTmp(const char *szOld, const char *szNew, const KEST_COPY_OPTION *pOption)
{
    std::string staging;
    std::string copy;
    if (!StagingOf(szNew, &staging, &copy) || !VolumeReady(szNew)) {
        return -1;
    }
    // What stands at the target would be replaced by the copy.
    if (strcmp(szOld, szNew) != 0 && ShareFolderOccupied(szNew)) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] exists and is not empty", szNew);
        QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
        return -1;
    }
    if (ShareSetDestFolder(staging.c_str(), 1, 0777) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir = %s, kesterr=[0x%04X]", staging.c_str(),
                 QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    // "@tmp" is anyone's: whatever a user laid at the copy's name that is
    // no folder (a link goes as a link) is removed from its folder's
    // descriptor; an earlier copy goes as a tree.
    if (SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE) < 0 ||
        !kest::core::RemoveFileAt(copy) || Exists(copy)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]",
                 copy.c_str(), QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    // Held from before the copy writes, so that its sync also reports a
    // writeback that failed during the copy.
    kest::core::FileSystemHold target(staging);
    copy::CopiedFiles &copied = StagedCopies()[copy];
    copied = copy::CopiedFiles();
    if (CopyTree(szOld, copy.c_str(), pOption, &copied) != 0) {
        StagedCopies().erase(copy);
        int code = QLIBCErrGet() == QLIB_ERR_CANCELLED ? QLIB_ERR_CANCELLED : QLIB_ERR_COPY_FAILED;
        SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szOld, copy.c_str(), QLIBCErrGet());
        QLIB_ERR_SET(code);
        return -1;
    }
    if (!copy::CopyDurable(target, copy)) {
        kest::core::ErrKeeper keep;
        StagedCopies().erase(copy);
        SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE);
        return -1;
    }
    return 0;
}

// The parent of a database folder: 0700, made when missing. 0 or -1.
int DatabaseParentReady(const std::string &parent)
{
    struct stat st;
    if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return 0;
    }
    unlink(parent.c_str());
    if (mkdir(parent.c_str(), 0700) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir : %s , reason=%m", parent.c_str());
        return -1;
    }
    return 0;
}

int FromTmp(const char *szOld, const char *szNew)
{
    std::string staging;
    std::string copy;
    if (!StagingOf(szNew, &staging, &copy)) {
        return -1;
    }
    const std::string target(szNew);
    const std::string last = kest::base::PathName(target);
    bool database = last == "mysql" && target.find("@database") != std::string::npos;
    // What the copy read, until the source goes. Without it (the copy was
    // staged by another process) the source is judged by what its copy
    // carries.
    auto staged = StagedCopies().find(copy);
    copy::CopiedFiles *copied = staged != StagedCopies().end() ? &staged->second : nullptr;
    // The staged copy is on its medium, with what was saved since it was made,
    // before the target's place is cleared (the source itself, when it moves
    // in place) and before the source goes.
    kest::core::FileSystemHold held(staging);
    if (strcmp(szOld, szNew) != 0 && !copy::CarryChanges(szOld, copy, copied)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szOld, copy.c_str(), QLIBCErrGet());
        return -1;
    }
    if (!copy::CopyDurable(held, copy)) {
        return -1;
    }
    if (SHAREIRemoveDir(szNew, KEST_SHARE_DIR_REMOVE) < 0 || Exists(target) ||
        (database && DatabaseParentReady(kest::base::PathFolder(target)) != 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]", szNew,
                 QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    // A copy that cannot be put in place stays where it is: it may be the
    // only one there is.
    if (!copy::PutStagedCopy(copy, target, copied, database ? 0700 : 0777)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m",
                 copy.c_str(), szNew, errno);
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    if (KESTEARename(copy.c_str(), szNew, -1, nullptr) != 0) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    if (!database) {
        if (!AclToolRun("-copy", szOld, szNew)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", szOld, szNew);
        }
    }
    QLIB_LOG(LOG_DEBUG, "%s:%d [%s][%s]", szOld, szNew);
    if (!copy::CopyDurable(held, szNew)) {
        return -1;
    }
    if (strcmp(szOld, szNew) != 0 && !copy::RemoveCarried(szOld, szNew, copied)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path=%s and type=[0]", szOld);
    }
    StagedCopies().erase(copy);
    return 0;
}

int CleanTmp(const char *szNew)
{
    std::string staging;
    std::string copy;
    if (!StagingOf(szNew, &staging, &copy)) {
        return -1;
    }
    StagedCopies().erase(copy);
    if (SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE) < 0 || Exists(copy)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path =%s and type = [0]",
                 copy.c_str());
        return -1;
    }
    return 0;
}

// The lower folder that holds an encrypted share's data, beside its mount.
std::string LowerFolderOf(const std::string &mount)
{
    return kest::base::PathUpToName(mount) + "@" + kest::base::PathName(mount) + "@";
}

int IntoEncrypted(const char *szOld, const char *szNew, const KEST_COPY_OPTION *pOption)
{
    if (!VolumeReady(szNew)) {
        return -1;
    }
    // The mount's sync writes its pages down into the lower files; only the
    // sync of the lower file system puts those on the medium.
    kest::core::FileSystemHold target(szNew);
    const std::string lowerFolder = LowerFolderOf(szNew);
    kest::core::FileSystemHold lower(lowerFolder);
    copy::CopiedFiles copied;
    if (CopyTree(szOld, szNew, pOption, &copied) != 0) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szOld, szNew, QLIBCErrGet());
        QLIB_ERR_SET(QLIBCErrGet() == QLIB_ERR_CANCELLED ? QLIB_ERR_CANCELLED
                                                         : QLIB_ERR_COPY_FAILED);
        return -1;
    }
    if (!copy::CarryChanges(szOld, szNew, &copied)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szOld, szNew, QLIBCErrGet());
        return -1;
    }
    if (!copy::CopyDurable(target, szNew) || !copy::CopyDurable(lower, lowerFolder)) {
        return -1;
    }
    // The old data goes in place rather than parked: what was not carried
    // stays where it was.
    if (!copy::RemoveCarried(szOld, szNew, &copied)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path=%s and type = [0]", szOld);
    }
    return 0;
}

}  // namespace

int KESTShareMove(const char *szOldPath, const char *szNewPath, int step,
                  const KEST_COPY_OPTION *pOption)
{
    bool needsOld = step != KEST_SHARE_MOVE_CLEAN_TMP;
    if (szNewPath == nullptr || (needsOld && szOldPath == nullptr)) {
        QLIB_LOG(LOG_ERR, "%s:%d Parameters error.");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (!OnVolume(szNewPath) || (needsOld && !OnVolume(szOldPath))) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (step) {
    case KEST_SHARE_MOVE_TO_TMP:
        return CopyToTmp(szOldPath, szNewPath, pOption);
    case KEST_SHARE_MOVE_FROM_TMP:
        return FromTmp(szOldPath, szNewPath);
    case KEST_SHARE_MOVE_ALL:
        if (CopyToTmp(szOldPath, szNewPath, pOption) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                szOldPath, szNewPath, static_cast<unsigned>(QLIBCErrGet()));
            return -1;
        }
        if (FromTmp(szOldPath, szNewPath) != 0) {
            kest::core::ErrKeeper keep;
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                szOldPath, szNewPath, static_cast<unsigned>(QLIBCErrGet()));
            // The source is still whole: the staged copy is not needed.
            if (Exists(szOldPath)) {
                CleanTmp(szNewPath);
            }
            return -1;
        }
        return 0;
    case KEST_SHARE_MOVE_CLEAN_TMP:
        return CleanTmp(szNewPath);
    case KEST_SHARE_MOVE_INTO_ENC:
        return IntoEncrypted(szOldPath, szNewPath, pOption);
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown step: %d", step);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
}
