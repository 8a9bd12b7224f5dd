// Copying or moving a regular file: renamed within a file system, else its room
// checked, its destination opened and its bytes and metadata copied.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "acl_tool.h"
#include "metadata/ea_fs_kind.h"
#include "file_copy_steps.h"
#include "file_handles.h"
#include "file_io.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

using namespace kest::shares;

using Fd = kest::core::UniqueFd;

bool SameFile(const struct stat &a, uint64_t dev, uint64_t ino)
{
    return static_cast<uint64_t>(a.st_dev) == dev && static_cast<uint64_t>(a.st_ino) == ino;
}

// The code of a destination that cannot be opened; 0 for one that exists.
int OpenCode(int err, const std::string &path)
{
    switch (err) {
    case EEXIST:
        return 0;
    case EACCES:
    case EPERM:
        return QLIB_ERR_ACCESS_DENIED;
    case EISDIR:
        return QLIB_ERR_IS_A_DIRECTORY;
    case EROFS:
        return QLIB_ERR_READ_ONLY;
    case ENAMETOOLONG:
        return QLIB_ERR_PATH_TOO_LONG;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d open dst: [%s] is not a regular file [(%d)%m]", path.c_str(), err);
        return QLIB_ERR_GENERAL;
    }
}

// A move within one file system: the file is renamed with everything it
// carries. 1 when the copy must be made instead (another file system).
int MoveByRename(const char *szSrc, const std::string &to, const KEST_COPY_OPTION *pOption,
                 int srcType, int dstType, int blFileIndex, std::string *pDone)
{
    const KEST_COPY_OPTION &option = copy::Options(pOption);
    if (rename(szSrc, to.c_str()) != 0) {
        int err = errno;
        switch (err) {
        case EXDEV:
            return 1;
        case EISDIR:
            QLIB_ERR_SET(QLIB_ERR_IS_A_DIRECTORY);
            break;
        case EROFS:
        case EACCES:
        case EPERM:
            QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
            break;
        case ENOENT:
            QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
            break;
        case ENAMETOOLONG:
            QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
            break;
        default:
            QLIB_LOG(LOG_ERR, "%s:%d rename [%s] to [%s] fail (%d)%m", szSrc, to.c_str(), err);
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
        }
        return -1;
    }
    struct stat st;
    if (stat(to.c_str(), &st) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get size of [%s], reason=[(%d)%m]", to.c_str(), errno);
        return -1;
    }
    if (srcType != KEST_FS_VFAT && pOption != nullptr && option.keepOwner != 1 && geteuid() == 0) {
        uid_t uid = option.uid != 0 ? option.uid : KEST_COPY_DEFAULT_UID;
        gid_t gid = option.gid != 0 ? option.gid : KEST_COPY_DEFAULT_GID;
        if (chown(to.c_str(), uid, gid) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to chown destination to uid=%u, gid=%u, errno=%d/%m",
                     static_cast<unsigned>(uid), static_cast<unsigned>(gid), errno);
        }
    }
    if (option.pfnProgress != nullptr) {
        option.pfnProgress(static_cast<uint64_t>(st.st_size), 0);
    }
    KESTEACopy(szSrc, to.c_str(), 1, option.copyEADir, srcType, dstType, blFileIndex,
               option.mediaIndexOff != 1);
    *pDone = to;
    return 0;
}

// Refuses, before the destination is touched, a file FAT cannot hold or
// the destination's volume has no room for.
int CheckRoom(const std::string &to, uint64_t size, int dstType)
{
    if (dstType == KEST_FS_VFAT && size > KEST_COPY_FAT_MAX_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_TOO_LARGE_FOR_FAT);
        return -1;
    }
    if (size > KEST_COPY_CHECK_SPACE_SIZE) {
        struct statfs fs;
        std::string folder = ea::FolderOf(to);
        if (statfs(folder.c_str(), &fs) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d fstatfs failed. errno=%d/%m", errno);
            return -1;
        }
        if (static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize) < size) {
            QLIB_ERR_SET(QLIB_ERR_NO_SPACE);
            return -1;
        }
    }
    return 0;
}

// Opens the destination, asking the rename callback for another name once
// when it exists. The descriptor; -1 with skipped set for a destination to
// leave alone; -1 on failure.
int OpenDestination(std::string &to, const KEST_COPY_OPTION &option, mode_t mode, bool *skipped)
{
    // A link in the destination's place is never followed: the copy runs as
    // root and the link may lead anywhere.
    int flags = O_WRONLY | O_CREAT | (option.overwrite == 1 ? O_TRUNC : O_EXCL);
    int fd = kest::core::OpenRegularNoFollow(to.c_str(), flags, mode);
    if (fd >= 0) {
        return fd;
    }
    int code = OpenCode(errno, to);
    if (code != 0) {
        QLIB_ERR_SET(code);
        return -1;
    }
    if (option.pfnRename == nullptr) {
        if (option.overwrite == -1) {
            QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
            return -1;
        }
        *skipped = true;
        return -1;
    }
    char other[KEST_COPY_NAME_MAX];
    if (option.pfnRename(to.c_str(), other, sizeof other) != 0) {
        QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
        return -1;
    }
    to = other;
    fd = kest::core::OpenRegularNoFollow(to.c_str(), flags, mode);
    if (fd < 0) {
        code = OpenCode(errno, to);
        QLIB_ERR_SET(code != 0 ? code : QLIB_ERR_ALREADY_EXISTS);
    }
    return fd;
}

// The source is still the file the copy read: no save since, no other file
// in its place.
bool StillAsRead(const char *szSrc, const copy::FileIdentity &read)
{
    struct stat st;
    return lstat(szSrc, &st) == 0 && copy::IdentityOf(st) == read;
}

// A copy that is not of the source as it is: removed, and the move's source
// kept. -1.
int ChangedWhileCopied(const char *szSrc, const std::string &to, Fd &out, const char *when)
{
    out.Reset();
    if (unlink(to.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d remove dst: [%s] error(%d)%m", to.c_str(), errno);
    }
    QLIB_LOG(LOG_ERR, "%s:%d [%s] changed while it was %s; it is kept", szSrc, when);
    QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
    return -1;
}

int CopyRegular(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption, int dstType,
                int blFileIndex, std::string *pDone, copy::CopiedFiles *copied)
{
    const KEST_COPY_OPTION &option = copy::Options(pOption);
    int srcType = copy::FSTypeOf(szSrc);
    if (srcType < 0) {
        return -1;
    }
    std::string to(szDst);
    if (option.move) {
        struct stat existing;
        struct stat source;
        if (lstat(to.c_str(), &existing) == 0) {
            // Moving a file onto itself leaves it alone.
            if (stat(szSrc, &source) == 0 && SameFile(existing, source.st_dev, source.st_ino)) {
                return 0;
            }
            if (option.overwrite == -1) {
                QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
                return -1;
            }
            if (option.overwrite == 0) {
                return 0;
            }
        }
        int moved = MoveByRename(szSrc, to, pOption, srcType, dstType, blFileIndex, pDone);
        if (moved <= 0) {
            return moved;
        }
    }
    if (dstType == -1 && (dstType = copy::FSTypeOf(ea::FolderOf(to))) < 0) {
        return -1;
    }
    if (dstType == KEST_FS_VFAT) {
        std::string fitted = copy::FatPath(to);
        if (fitted.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to replace FAT filename = %s, reason=[0x%04X]",
                     to.c_str(), QLIBCErrGet());
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            return -1;
        }
        to = fitted;
    }
    KESTSTAT source;
    Fd in;
    in.Reset(KESTFileOpenCheckRegular(szSrc, O_RDONLY, 0644, nullptr, &source));
    if (!in.Valid()) {
        if (errno == EACCES) {
            QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d failed to check [%s] [(%d)%m]", szSrc, errno);
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
        }
        return -1;
    }
    struct stat existing;
    if (stat(to.c_str(), &existing) == 0 && SameFile(existing, source.st_dev, source.st_ino)) {
        return 0;
    }
    copy::FileIdentity read;
    if (!copy::IdentityOfFd(in.Get(), &read)) {
        QLIB_LOG(LOG_ERR, "%s:%d stat src: [%s] [(%d)%m]", szSrc, errno);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(source.st_size);
    if (CheckRoom(to, size, dstType) != 0) {
        return -1;
    }
    bool skipped = false;
    Fd out;
    out.Reset(OpenDestination(to, option, source.st_mode & 07777, &skipped));
    if (!out.Valid()) {
        return skipped ? 0 : -1;
    }
    if (KESTFileCopyFd(in.Get(), out.Get(), size, option.pfnProgress, option.pfnCancel) != 0) {
        bool cancelled = option.pfnCancel != nullptr && option.pfnCancel() != 0;
        out.Reset();
        if (unlink(to.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d remove dst: [%s] error(%d)%m", to.c_str(), errno);
        }
        return cancelled ? 0 : -1;
    }
    // Written meanwhile, the file is in neither place whole: the copy holds a
    // mix, and a move would remove what it did not take.
    copy::FileIdentity after;
    if (!copy::IdentityOfFd(in.Get(), &after) || after != read) {
        return ChangedWhileCopied(szSrc, to, out, "copied");
    }
    if (dstType != KEST_FS_VFAT) {
        copy::SetOwner(out.Get(), source, option);
    }
    copy::CopySmbAttributes(out.Get(), source, to.c_str());
    copy::CopyTimes(to.c_str(), source, true);
    // A moved file is on its medium, with its name, before its source goes.
    if (option.move && (!kest::core::SyncDescriptor(out.Get()) || !kest::core::SyncFolderOf(to))) {
        int error = errno;
        out.Reset();
        unlink(to.c_str());
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
        QLIB_LOG(LOG_ERR, "%s:%d failed to sync [%s], reason=[(%d)%s]", to.c_str(), error,
                 strerror(error));
        return -1;
    }
    // Saved again once read: the source is the newer file and stays.
    if (option.move && !StillAsRead(szSrc, read)) {
        return ChangedWhileCopied(szSrc, to, out, "moved");
    }
    if (option.copyAcl && !AclToolRun("-copy", szSrc, to.c_str())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", szSrc, to.c_str());
    }
    KESTEACopy(szSrc, to.c_str(), option.move, option.copyEADir, srcType, dstType, blFileIndex,
               option.mediaIndexOff != 1);
    *pDone = to;
    if (copied != nullptr && !option.move) {
        copied->Add(read);
    }
    if (option.move && (option.pfnCancel == nullptr || option.pfnCancel() == 0)) {
        // A save while the metadata followed: both files stay, the newer one here.
        if (!StillAsRead(szSrc, read)) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] changed while it was moved; it is kept", szSrc);
            QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
            return -1;
        }
        unlink(szSrc);
    }
    return 0;
}

}  // namespace

namespace kest::shares::copy {

int FileCopyRegularTo(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                      int dstType, int blFileIndex, std::string *pDone, CopiedFiles *copied)
{
    pDone->clear();
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int rc = CopyRegular(szSrc, szDst, pOption, dstType, blFileIndex, pDone, copied);
    if (rc < 0 && pOption != nullptr && pOption->pfnError != nullptr) {
        pOption->pfnError(szSrc, QLIBCErrGet());
    }
    return rc;
}

}  // namespace kest::shares::copy

int FileCopyRegular(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                    int dstType, int blFileIndex)
{
    std::string done;
    return kest::shares::copy::FileCopyRegularTo(szSrc, szDst, pOption, dstType, blFileIndex,
                                                 &done);
}
