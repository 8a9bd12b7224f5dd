// Moving a share's folder in the steps its callers take, each with the move's
// context: copied into a staging folder on the new volume, moved from there
// into place, the staging folder cleaned up; or copied straight into an
// encrypted folder.

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "err_keeper.h"
#include "file-copy/acl_tool.h"
#include "file-copy/file_copy_steps.h"
#include "file_sync.h"
#include "kest_ea_copy.h"
#include "kest_share_change.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "share_folder.h"
#include "share_move_context.h"
#include "share_set_steps.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

using namespace kest::shares;

constexpr int kPathSize = 4096;

// The cancellation callback takes no argument: the move whose copy runs on
// this thread is the one it answers for.
thread_local ShareMoveContext *tCopying = nullptr;

int WatchedCancel()
{
    ShareMoveContext *ctx = tCopying;
    if (ctx == nullptr) {
        return 0;
    }
    if (ctx->callerCancel != nullptr && ctx->callerCancel() != 0) {
        ctx->cancelled = true;
    }
    return ctx->cancelled ? 1 : 0;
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

// The staged copy's place: the "@tmp" folder of the target's volume, and the
// target's last component, its name there.
bool StagingOf(const char *szNew, std::string *staging, std::string *name)
{
    char volume[kPathSize];
    char last[kPathSize];
    if (ShareMoveVolumePath(szNew, volume, sizeof volume) != 0 ||
        ShareMoveLastComponent(szNew, last, sizeof last) != 0) {
        return false;
    }
    if (!kest::core::IsTreeName(last)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters: %s", szNew);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    *staging = std::string(volume) + "/" KEST_SHARE_TMP_DIR;
    *name = last;
    return true;
}

// Whatever stands at the staged copy's name, removed from "@tmp" held (a
// link goes as a link), with the metadata of a folder there. True when
// nothing is left.
bool RemoveStaged(const kest::core::Folder &staging, const std::string &name)
{
    struct stat st;
    if (!staging.StatChild(name.c_str(), &st)) {
        return errno == ENOENT;
    }
    if (!kest::core::RemoveTree(staging, name.c_str())) {
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        KESTEARemove(staging.PathOf(name.c_str()).c_str(), -1, nullptr);
    }
    return !staging.StatChild(name.c_str(), &st) && errno == ENOENT;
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

// Copies the tree into a fresh folder (made in `into` when it is given): the
// copy stops at the first entry that fails or finds its name taken, and a
// cancellation counts as a failure. 0 or -1.
int CopyTree(ShareMoveContext *ctx, const char *szFrom, const std::string &to,
             const KEST_COPY_OPTION *pOption, copy::CopiedFiles *copied,
             const kest::core::Folder *into = nullptr)
{
    KEST_COPY_OPTION option = pOption != nullptr ? *pOption : KEST_COPY_OPTION{};
    option.move = 0;
    option.stopOnError = 1;
    if (pOption != nullptr) {
        option.copyAcl = 1;
    }
    ctx->callerCancel = option.pfnCancel;
    ctx->cancelled = false;
    option.pfnCancel = WatchedCancel;
    ShareMoveContext *outer = tCopying;
    tCopying = ctx;
    int rc = copy::CopyDirectoryFresh(szFrom, to.c_str(), &option, copied, into);
    tCopying = outer;
    ctx->callerCancel = nullptr;
    if (rc == 0 && ctx->cancelled) {
        QLIB_ERR_SET(QLIB_ERR_CANCELLED);
        rc = -1;
    }
    return rc;
}

int CopyToTmp(ShareMoveContext *ctx, const char *szOld, const char *szNew,
              const KEST_COPY_OPTION *pOption)
{
    std::string stagingPath;
    std::string name;
    if (!StagingOf(szNew, &stagingPath, &name) || !VolumeReady(szNew)) {
        return -1;
    }
    // What stands at the target would be replaced by the copy.
    if (strcmp(szOld, szNew) != 0 && ShareFolderOccupied(szNew)) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s] exists and is not empty", szNew);
        QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
        return -1;
    }
    kest::core::Folder staging;
    if (ShareSetDestFolder(stagingPath.c_str(), 1, 0777) != 0 ||
        !kest::core::OpenTreeFolder(stagingPath, &staging)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir = %s, kesterr=[0x%04X]", stagingPath.c_str(),
                 QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        return -1;
    }
    const std::string copy = staging.PathOf(name.c_str());
    // "@tmp" is anyone's: whatever a user laid at the copy's name that is
    // no folder goes; an earlier copy goes as a tree.
    if (!RemoveStaged(staging, name)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]",
                 copy.c_str(), QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    // Held from before the copy writes, so that its sync also reports a
    // writeback that failed during the copy.
    kest::core::FileSystemHold target(stagingPath);
    ctx->staged = copy;
    ctx->copied = copy::CopiedFiles();
    if (CopyTree(ctx, szOld, copy, pOption, &ctx->copied, &staging) != 0) {
        ctx->staged.clear();
        int code = QLIBCErrGet() == QLIB_ERR_CANCELLED ? QLIB_ERR_CANCELLED : QLIB_ERR_COPY_FAILED;
        RemoveStaged(staging, name);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szOld, copy.c_str(), QLIBCErrGet());
        QLIB_ERR_SET(code);
        return -1;
    }
    if (!copy::CopyDurable(target, copy)) {
        kest::core::ErrKeeper keep;
        ctx->staged.clear();
        RemoveStaged(staging, name);
        return -1;
    }
    return 0;
}

// A database folder's copy keeps its own ACL.
bool IsDatabaseFolder(const std::string &target)
{
    return kest::base::PathName(target) == "mysql" && target.find("@database") != std::string::npos;
}

// What follows a staged copy put in place: its metadata from "@tmp" (none
// with no copy named), and, with `acl`, the source's ACL. False
// (QLIB_ERR_MOVE_FAILED) when the metadata cannot follow.
bool FollowPlacedCopy(const std::string &copy, const char *szOld, const char *szNew, bool acl)
{
    if (!copy.empty() && KESTEARename(copy.c_str(), szNew, -1, nullptr) != 0) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return false;
    }
    if (acl) {
        if (!AclToolRun("-copy", szOld, szNew)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", szOld, szNew);
        }
    }
    return true;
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

int FromTmp(ShareMoveContext *ctx, const char *szOld, const char *szNew)
{
    std::string stagingPath;
    std::string name;
    if (!StagingOf(szNew, &stagingPath, &name)) {
        return -1;
    }
    kest::core::Folder staging;
    if (!kest::core::OpenTreeFolder(stagingPath, &staging)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m",
                 stagingPath.c_str(), szNew, errno);
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    const std::string copy = staging.PathOf(name.c_str());
    const std::string target(szNew);
    bool database = IsDatabaseFolder(target);
    // What the copy read, until the source goes. Without it (the copy was
    // staged by another move) the source is judged by what its copy
    // carries.
    copy::CopiedFiles *copied = ctx->staged == copy ? &ctx->copied : nullptr;
    // The staged copy is on its medium, with what was saved since it was made,
    // before the target's place is cleared (the source itself, when it moves
    // in place) and before the source goes.
    kest::core::FileSystemHold held(stagingPath);
    if (strcmp(szOld, szNew) != 0 && !copy::CarryChanges(szOld, copy, copied)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szOld, copy.c_str(), QLIBCErrGet());
        return -1;
    }
    if (!copy::CopyDurable(held, copy)) {
        return -1;
    }
    kest::core::Folder place;
    std::string placeName;
    struct stat st;
    if (SHAREIRemoveDir(szNew, KEST_SHARE_DIR_REMOVE) < 0 ||
        (database && DatabaseParentReady(kest::base::PathFolder(target)) != 0) ||
        !kest::core::OpenTreeParent(target, &place, &placeName) ||
        place.StatChild(placeName.c_str(), &st) || errno != ENOENT) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]", szNew,
                 QLIBCErrGet());
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    // A copy that cannot be put in place stays where it is: it may be the
    // only one there is.
    if (!copy::PutStagedCopyAt(staging, name, place, placeName, copied, database ? 0700 : 0777)) {
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m",
                 copy.c_str(), szNew, errno);
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    if (!FollowPlacedCopy(copy, szOld, szNew, !database)) {
        return -1;
    }
    QLIB_LOG(LOG_DEBUG, "%s:%d [%s][%s]", szOld, szNew);
    if (!copy::CopyDurable(held, szNew)) {
        return -1;
    }
    if (strcmp(szOld, szNew) != 0 && !copy::RemoveCarried(szOld, szNew, copied)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path=%s and type=[0]", szOld);
    }
    ctx->staged.clear();
    return 0;
}

int CleanTmp(ShareMoveContext *ctx, const char *szNew)
{
    std::string stagingPath;
    std::string name;
    if (!StagingOf(szNew, &stagingPath, &name)) {
        return -1;
    }
    ctx->staged.clear();
    kest::core::Folder staging;
    if (!kest::core::OpenTreeFolder(stagingPath, &staging)) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path =%s and type = [0]",
                 stagingPath.c_str());
        return -1;
    }
    if (!RemoveStaged(staging, name)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path =%s and type = [0]",
                 staging.PathOf(name.c_str()).c_str());
        return -1;
    }
    return 0;
}

// The lower folder that holds an encrypted share's data, beside its mount.
std::string LowerFolderOf(const std::string &mount)
{
    return kest::base::PathUpToName(mount) + "@" + kest::base::PathName(mount) + "@";
}

int IntoEncrypted(ShareMoveContext *ctx, const char *szOld, const char *szNew,
                  const KEST_COPY_OPTION *pOption)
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
    if (CopyTree(ctx, szOld, szNew, pOption, &copied) != 0) {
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

namespace kest::shares {

int ShareMoveStep(ShareMoveContext *ctx, const char *szOldPath, const char *szNewPath, int step,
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
        return CopyToTmp(ctx, szOldPath, szNewPath, pOption);
    case KEST_SHARE_MOVE_FROM_TMP:
        return FromTmp(ctx, szOldPath, szNewPath);
    case KEST_SHARE_MOVE_ALL:
        if (CopyToTmp(ctx, szOldPath, szNewPath, pOption) != 0) {
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                szOldPath, szNewPath, static_cast<unsigned>(QLIBCErrGet()));
            return -1;
        }
        if (FromTmp(ctx, szOldPath, szNewPath) != 0) {
            kest::core::ErrKeeper keep;
            QLIB_LOG(
                LOG_ERR,
                "%s:%d Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
                szOldPath, szNewPath, static_cast<unsigned>(QLIBCErrGet()));
            // The source is still whole: the staged copy is not needed.
            if (Exists(szOldPath)) {
                CleanTmp(ctx, szNewPath);
            }
            return -1;
        }
        return 0;
    case KEST_SHARE_MOVE_CLEAN_TMP:
        return CleanTmp(ctx, szNewPath);
    case KEST_SHARE_MOVE_INTO_ENC:
        return IntoEncrypted(ctx, szOldPath, szNewPath, pOption);
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Unknown step: %d", step);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
}

bool ShareMoveFollowPlaced(const char *szOld, const char *szNew)
{
    std::string stagingPath;
    std::string name;
    kest::core::Folder staging;
    if (!StagingOf(szNew, &stagingPath, &name)) {
        return false;
    }
    // Without "@tmp" no metadata is left there to follow.
    const std::string copy = kest::core::OpenTreeFolder(stagingPath, &staging)
                                 ? staging.PathOf(name.c_str())
                                 : std::string();
    // The source's ACL, while the source stands: it goes last.
    struct stat st;
    const bool acl = !IsDatabaseFolder(szNew) && lstat(szOld, &st) == 0 && S_ISDIR(st.st_mode);
    return FollowPlacedCopy(copy, szOld, szNew, acl);
}

}  // namespace kest::shares

int KESTShareMove(const char *szOldPath, const char *szNewPath, int step,
                  const KEST_COPY_OPTION *pOption)
{
    kest::shares::ShareMoveContext ctx;
    return kest::shares::ShareMoveStep(&ctx, szOldPath, szNewPath, step, pOption);
}
