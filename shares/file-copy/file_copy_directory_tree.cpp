// Copying or moving a folder tree: renamed whole within a file system, else
// walked entry by entry, each folder finished with its attributes once its
// entries are in.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "acl_tool.h"
#include "file_copy_steps.h"
#include "file_handles.h"
#include "file_tool.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"
#include "owned_ptr.h"

namespace {

using namespace kest::shares;

using Fd = kest::core::UniqueFd;

int Fail(const KEST_COPY_OPTION &option, const std::string &path, int code)
{
    QLIB_ERR_SET(code);
    if (option.pfnError != nullptr) {
        option.pfnError(path.c_str(), code);
    }
    return -1;
}

int StatCode(int err)
{
    return err == EACCES   ? QLIB_ERR_ACCESS_DENIED
           : err == ENOENT ? QLIB_ERR_FILE_NOT_FOUND
                           : QLIB_ERR_STAT_FAILED;
}

// Metadata and the hidden folders arrive with their files, not as entries.
bool Skipped(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0 || EAIsHiddenName(name) == 1 ||
           strncmp(name, "._", 2) == 0;
}

// A move within one file system: the folder is renamed whole. 1 when it
// must be copied instead.
int MoveByRename(const char *szSrc, const char *szDst, const KEST_COPY_OPTION &option, int srcType,
                 int dstType, int blFileIndex)
{
    if (rename(szSrc, szDst) == 0) {
        struct stat st;
        if (stat(szDst, &st) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to get size of [%s], reason=[(%d)%m]", szDst, errno);
            return -1;
        }
        if (option.pfnProgress != nullptr) {
            option.pfnProgress(KESTGetFullDirSize(szDst), 0);
        }
        KESTEACopy(szSrc, szDst, 1, option.copyEADir, srcType, dstType, blFileIndex,
                   option.mediaIndexOff != 1);
        return 0;
    }
    int err = errno;
    switch (err) {
    case EXDEV:
    case EBUSY:
    case EEXIST:
    case ENOTEMPTY:
        return 1;
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOENT:
        QLIB_LOG(LOG_ERR, "%s:%d rename fail from(%s) to(%s) reason[(%d)%m]", szSrc, szDst, err);
        QLIB_ERR_SET(err == ENOENT ? QLIB_ERR_FILE_NOT_FOUND : QLIB_ERR_ACCESS_DENIED);
        return -1;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d rename [%s] to [%s] fail reason[(%d)%m]", szSrc, szDst, err);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
}

// Makes the destination folder, or takes an existing one to merge into:
// 0 made now, 1 there already, -1 (the code set).
int MakeFolder(const std::string &to, mode_t mode)
{
    if (mkdir(to.c_str(), mode) == 0) {
        return 0;
    }
    int err = errno;
    if (err == EEXIST) {
        struct stat st;
        if (stat(to.c_str(), &st) != 0) {
            err = errno;
            if (err != ENOENT && err != EACCES) {
                QLIB_LOG(LOG_ERR, "%s:%d failed to stat destination path = %s, reason=[(%d)%m]",
                         to.c_str(), err);
            }
            QLIB_ERR_SET(err == ENOENT   ? QLIB_ERR_NO_SUCH_ENTRY
                         : err == EACCES ? QLIB_ERR_ACCESS_DENIED
                                         : QLIB_ERR_STAT_FAILED);
            return -1;
        }
        if (!S_ISDIR(st.st_mode)) {
            QLIB_ERR_SET(QLIB_ERR_NOT_A_DIRECTORY);
            return -1;
        }
        return 1;
    }
    switch (err) {
    case EPERM:
    case EACCES:
        QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
        break;
    case ENOENT:
        QLIB_ERR_SET(QLIB_ERR_NO_SUCH_ENTRY);
        break;
    case ENOSPC:
        QLIB_ERR_SET(QLIB_ERR_NO_SPACE);
        break;
    case EROFS:
        QLIB_ERR_SET(QLIB_ERR_READ_ONLY);
        break;
    case ENAMETOOLONG:
        QLIB_ERR_SET(QLIB_ERR_PATH_TOO_LONG);
        break;
    case EDQUOT:
        QLIB_ERR_SET(QLIB_ERR_QUOTA_EXCEEDED);
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d failed to mkdir path = %s, reason=[(%d)/%m]", to.c_str(), err);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
    }
    return -1;
}

// The folder's own attributes, ACL, metadata, owner and times, once its
// entries are in. Failures are logged only.
void FinishFolder(DIR *dir, const char *szSrc, const std::string &to, const KESTSTAT &before,
                  const KEST_COPY_OPTION &option, int srcType, int dstType, int blFileIndex)
{
    KESTSTAT now;
    if (QLIBCFileFStat(dirfd(dir), KESTST_STAT | KESTST_SMB_ATTR, &now) != 0) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d failed to stat source path = %s, reason=[(%d)%m]", szSrc, err);
        QLIB_ERR_SET(StatCode(err));
        return;
    }
    Fd folder;
    folder.Reset(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) {
        int err = errno;
        if (err != EACCES && err != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to open dest path = %s, reason=[(%d)%m]", to.c_str(),
                     err);
        }
        QLIB_ERR_SET(err == EACCES   ? QLIB_ERR_ACCESS_DENIED
                     : err == ENOENT ? QLIB_ERR_NO_SUCH_ENTRY
                                     : QLIB_ERR_GENERAL);
        return;
    }
    copy::CopySmbAttributes(folder.Get(), now, to.c_str());
    if (option.copyAcl && !AclToolRun("-copy", szSrc, to.c_str())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", szSrc, to.c_str());
    }
    KESTEACopy(szSrc, to.c_str(), option.move, option.copyEADir, srcType, dstType, blFileIndex,
               option.mediaIndexOff != 1);
    if (dstType != KEST_FS_VFAT) {
        copy::SetOwner(folder.Get(), before, option);
    }
    copy::CopyTimes(to.c_str(), before, false);
}

// The source folder of a move whose every entry arrived.
void RemoveMovedFolder(const char *szSrc)
{
    std::string eaDir = std::string(szSrc) + "/" KEST_EA_DIR;
    if (eaDir.size() < KEST_EA_PATH_MAX) {
        FileToolRun(kRm, {"-rf", eaDir.c_str()});
    }
    if (remove(szSrc) != 0 && errno != ENOENT && errno != EBUSY) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove(%s), reason=[(%d)%m]", szSrc, errno);
    }
}

// The code of a folder that cannot be read on.
int ReadCode(int err)
{
    return err == EACCES ? QLIB_ERR_ACCESS_DENIED
           : err == EIO  ? QLIB_ERR_NO_SUCH_ENTRY
                         : QLIB_ERR_GENERAL;
}

// The walk; top is the folder the copy was asked for, the rest its entries.
int Walk(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption, int srcType,
         int dstType, int blFileIndex, bool fresh, bool top, copy::CopiedFiles *copied)
{
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const KEST_COPY_OPTION &option = copy::Options(pOption);
    if (option.move) {
        int moved = MoveByRename(szSrc, szDst, option, srcType, dstType, blFileIndex);
        if (moved <= 0) {
            return moved;
        }
    }
    kest::base::OwnedPtr<DIR, closedir> source(opendir(szSrc));
    if (source.get() == nullptr) {
        int err = errno;
        if (err != EACCES && err != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to opendir: source dir name = %s, reason=[(%d)%m]",
                     szSrc, err);
        }
        return Fail(option, szSrc,
                    err == EACCES   ? QLIB_ERR_ACCESS_DENIED
                    : err == ENOENT ? QLIB_ERR_FILE_NOT_FOUND
                                    : QLIB_ERR_GENERAL);
    }
    std::string to(szDst);
    if (dstType == KEST_FS_VFAT) {
        to = copy::FatPath(szDst);
        if (to.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to replace FAT filename=[%s], reason=[0x%04X]", szDst,
                     QLIBCErrGet());
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            return -1;
        }
    }
    KESTSTAT before;
    if (QLIBCFileStat(szSrc, KESTST_STAT | KESTST_CRTIME, &before) != 0) {
        int err = errno;
        int code = QLIBCErrGet();
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileStat: (%s), %s, kesterr=%x.", szSrc, strerror(err), code);
        QLIB_ERR_SET(StatCode(err));
        return -1;
    }
    int made = MakeFolder(to, before.st_mode & 07777);
    // Below the top of a fresh copy anything in the way is a collision, such
    // as two source names that became one on FAT.
    if (fresh && !top && (made == 1 || (made < 0 && QLIBCErrGet() == QLIB_ERR_NOT_A_DIRECTORY))) {
        return Fail(option, to, QLIB_ERR_DESTINATION_EXISTS);
    }
    if (made < 0) {
        return Fail(option, to, QLIBCErrGet());
    }
    bool mergedInto = made == 1 && option.overwrite != 1;

    bool allArrived = true;
    for (;;) {
        // A NULL with errno set is a read error, not the end of the folder.
        errno = 0;
        struct dirent *entry = readdir(source.get());
        if (entry == nullptr) {
            int err = errno;
            if (err == 0) {
                break;
            }
            QLIB_LOG(LOG_ERR, "%s:%d failed to read source dir = %s, reason=[(%d)%m]", szSrc, err);
            return Fail(option, szSrc, ReadCode(err));
        }
        if (Skipped(entry->d_name)) {
            continue;
        }
        if (option.pfnCancel != nullptr && option.pfnCancel() != 0) {
            return 0;
        }
        std::string from = std::string(szSrc) + "/" + entry->d_name;
        std::string into = to + "/" + entry->d_name;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            KESTSTAT st;
            if (QLIBCFileLStat(from.c_str(), KESTST_STAT, &st) != 0) {
                int err = errno;
                QLIB_ERR_SET(err == EACCES   ? QLIB_ERR_ACCESS_DENIED
                             : err == ENOENT ? QLIB_ERR_FILE_NOT_FOUND
                                             : QLIB_ERR_GENERAL);
                allArrived = false;
                if (option.stopOnError) {
                    return -1;
                }
                continue;
            }
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        int rc;
        if (type == DT_REG) {
            std::string done;
            rc = copy::FileCopyRegularTo(from.c_str(), into.c_str(), pOption, dstType, blFileIndex,
                                         &done, copied);
        } else if (type == DT_DIR) {
            rc = Walk(from.c_str(), into.c_str(), pOption, srcType, dstType, blFileIndex, fresh,
                      false, copied);
        } else {
            continue;  // links, devices, pipes and sockets are not copied
        }
        if (rc != 0) {
            allArrived = false;
            if (option.stopOnError) {
                return rc;
            }
            continue;
        }
        if (option.clearArchiveBit && KESTBackupCleanDirArchiveBit(szSrc) != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d KESTBackupCleanDirArchiveBit() failed!! szDir=[%s], kesterr=[0x%04X]",
                     szSrc, QLIBCErrGet());
        }
    }
    // A cancellation inside the last entry leaves this folder as it is too.
    if (option.pfnCancel != nullptr && option.pfnCancel() != 0) {
        return 0;
    }
    FinishFolder(source.get(), szSrc, to, before, option, srcType, dstType, blFileIndex);
    if (option.move && allArrived && !mergedInto) {
        RemoveMovedFolder(szSrc);
    }
    return 0;
}

}  // namespace

namespace kest::shares::copy {

int DirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                  int srcType, int dstType, int blFileIndex, bool fresh, CopiedFiles *copied)
{
    return Walk(szSrc, szDst, pOption, srcType, dstType, blFileIndex, fresh, true, copied);
}

}  // namespace kest::shares::copy

int FileCopyDirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                          int srcType, int dstType, int blFileIndex)
{
    return Walk(szSrc, szDst, pOption, srcType, dstType, blFileIndex, false, true, nullptr);
}
