// Copying or moving a regular file between two folders held by their
// descriptors: renamed within a file system, else its room checked, its
// destination made and its bytes and metadata copied. No link is followed at
// either name, and the source of a move is removed through its folder only
// while it is still the file that was read.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "acl_tool.h"
#include "file_copy_steps.h"
#include "file_io.h"
#include "file_stamp.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;

using Fd = kest::base::UniqueFd;
using kest::core::Folder;

bool SameNode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The code of a destination that cannot be made or replaced.
int OpenCode(int err, const std::string &path)
{
    int code = err == EPERM ? QLIB_ERR_ACCESS_DENIED
               : err == EISDIR
                   ? QLIB_ERR_IS_A_DIRECTORY
                   : kest::core::ErrFromErrno(err, {EACCES, EROFS, ENAMETOOLONG, ENOSPC, EDQUOT},
                                              QLIB_ERR_GENERAL);
    if (code == QLIB_ERR_GENERAL) {
        QLIB_LOG(LOG_ERR, "%s:%d open dst: [%s] is not a regular file [(%d)%m]", path.c_str(), err);
    }
    return code;
}

// A move within one file system: the file is renamed with everything it
// carries. 1 when the copy must be made instead (another file system).
int MoveByRename(const Folder &from, const char *name, const Folder &into,
                 const std::string &toName, const KEST_COPY_OPTION *pOption, int srcType,
                 int dstType, int blFileIndex, std::string *pDone)
{
    const KEST_COPY_OPTION &option = copy::Options(pOption);
    const std::string source = from.PathOf(name);
    const std::string to = into.PathOf(toName.c_str());
    struct stat seen;
    if (!from.StatChild(name, &seen)) {
        QLIB_ERR_SET(errno == ENOENT ? QLIB_ERR_FILE_NOT_FOUND : QLIB_ERR_GENERAL);
        return -1;
    }
    if (!from.Rename(name, into, toName.c_str(), 0)) {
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
            QLIB_LOG(LOG_ERR, "%s:%d rename [%s] to [%s] fail (%d)%m", source.c_str(), to.c_str(),
                     err);
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
        }
        return -1;
    }
    // The moved file itself, whatever stands at its new name by now; a link
    // moved is left as it is.
    Fd moved;
    Folder movedFolder;
    if (S_ISREG(seen.st_mode)) {
        moved.Reset(into.OpenFileAs(toName.c_str(), O_RDONLY, kest::core::NodeIdOf(seen)));
    } else if (S_ISDIR(seen.st_mode) &&
               into.OpenFolderAs(toName.c_str(), kest::core::NodeIdOf(seen), &movedFolder)) {
        moved.Reset(dup(movedFolder.Fd()));
    }
    if (!moved.Valid() && !S_ISLNK(seen.st_mode)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to get size of [%s], reason=[(%d)%m]", to.c_str(), errno);
        return -1;
    }
    if (moved.Valid() && srcType != KEST_FS_VFAT && pOption != nullptr && option.keepOwner != 1 &&
        geteuid() == 0) {
        uid_t uid = option.uid != 0 ? option.uid : KEST_COPY_DEFAULT_UID;
        gid_t gid = option.gid != 0 ? option.gid : KEST_COPY_DEFAULT_GID;
        if (fchown(moved.Get(), uid, gid) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to chown destination to uid=%u, gid=%u, errno=%d/%m",
                     static_cast<unsigned>(uid), static_cast<unsigned>(gid), errno);
        }
    }
    const struct stat &st = seen;
    if (option.pfnProgress != nullptr) {
        option.pfnProgress(static_cast<uint64_t>(st.st_size), 0);
    }
    KESTEACopy(source.c_str(), to.c_str(), 1, option.copyEADir, srcType, dstType, blFileIndex,
               option.mediaIndexOff != 1);
    *pDone = to;
    return 0;
}

// Refuses, before the destination is touched, a file FAT cannot hold or
// the destination's volume has no room for.
int CheckRoom(const Folder &into, uint64_t size, int dstType)
{
    if (dstType == KEST_FS_VFAT && size > KEST_COPY_FAT_MAX_SIZE) {
        QLIB_ERR_SET(QLIB_ERR_TOO_LARGE_FOR_FAT);
        return -1;
    }
    if (size > KEST_COPY_CHECK_SPACE_SIZE) {
        struct statfs fs;
        if (fstatfs(into.Fd(), &fs) != 0) {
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

// Where the copy is written: the destination's own name when it is new, a
// fresh name beside it when it replaces an earlier copy.
struct Destination {
    const Folder *folder = nullptr;
    Folder other;  // the folder of a name the rename callback gave
    std::string name;
    std::string written;  // name or the temporary
    Fd fd;

    std::string Path() const { return folder->PathOf(name.c_str()); }
    bool Replacing() const { return written != name; }
    // Removes what this copy wrote, never an earlier copy.
    void Discard()
    {
        fd.Reset();
        if (!written.empty() && !folder->RemoveFile(written.c_str())) {
            QLIB_LOG(LOG_ERR, "%s:%d remove dst: [%s] error(%d)%m",
                     folder->PathOf(written.c_str()).c_str(), errno);
        }
        written.clear();
    }
};

// A fresh file beside the name, for a copy that replaces the one there.
bool OpenBeside(Destination *to, mode_t mode)
{
    to->fd.Reset(to->folder->MakeTemporary(".kest-copy", O_RDWR, mode, &to->written));
    return to->fd.Valid();
}

// Makes the destination, asking the rename callback for another name once
// when it exists. True with the descriptor; false with skipped set for a
// destination to leave alone; false on failure (the code set).
bool OpenDestination(Destination *to, const KEST_COPY_OPTION &option, mode_t mode, bool *skipped)
{
    for (int asked = 0;; ++asked) {
        to->fd.Reset(to->folder->OpenFile(to->name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode));
        if (to->fd.Valid()) {
            to->written = to->name;
            return true;
        }
        if (errno != EEXIST) {
            QLIB_ERR_SET(OpenCode(errno, to->Path()));
            return false;
        }
        if (option.overwrite == 1) {
            // Only a regular file is replaced; a link in its place is never
            // followed, a folder or device never written.
            struct stat there = {};
            if (!to->folder->StatChild(to->name.c_str(), &there) || !S_ISREG(there.st_mode)) {
                int err = errno;
                QLIB_ERR_SET(OpenCode(S_ISDIR(there.st_mode) ? EISDIR : err, to->Path()));
                return false;
            }
            if (!OpenBeside(to, mode)) {
                QLIB_ERR_SET(OpenCode(errno, to->Path()));
                return false;
            }
            return true;
        }
        if (option.pfnRename == nullptr) {
            if (option.overwrite == -1) {
                QLIB_ERR_SET(QLIB_ERR_DESTINATION_EXISTS);
                return false;
            }
            *skipped = true;
            return false;
        }
        char other[KEST_COPY_NAME_MAX];
        if (asked > 0 ||
            option.pfnRename(to->Path().c_str(), other, static_cast<int>(sizeof other)) != 0) {
            QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
            return false;
        }
        const std::string folder = kest::base::PathFolder(other);
        if (folder != to->folder->Path()) {
            if (!to->other.OpenRoot(folder)) {
                QLIB_ERR_SET(QLIB_ERR_ALREADY_EXISTS);
                return false;
            }
            to->folder = &to->other;
        }
        to->name = kest::base::PathName(other);
    }
}

// The source is still the file the copy read: no save since, no other file
// in its place.
bool StillAsRead(const Folder &from, const char *name, const kest::core::FileStamp &read)
{
    struct stat st;
    return from.StatChild(name, &st) && kest::core::StampOf(st) == read;
}

// The first size bytes of the source read now as the copy holds them: the
// file only grew past what was copied while it was read.
bool StillBeginsAsCopied(int in, int out, uint64_t size)
{
    constexpr size_t kBlock = 1u << 20;
    std::unique_ptr<char[]> a(new char[kBlock]);
    std::unique_ptr<char[]> b(new char[kBlock]);
    for (uint64_t at = 0; at < size;) {
        size_t want = size - at < kBlock ? static_cast<size_t>(size - at) : kBlock;
        ssize_t got = pread(in, a.get(), want, static_cast<off_t>(at));
        if (got <= 0 ||
            pread(out, b.get(), static_cast<size_t>(got), static_cast<off_t>(at)) != got ||
            memcmp(a.get(), b.get(), static_cast<size_t>(got)) != 0) {
            return false;
        }
        at += static_cast<uint64_t>(got);
    }
    return true;
}

// A copy that is not of the source as it is: what it wrote is removed, an
// earlier copy and the source are kept. -1.
int ChangedWhileCopied(const std::string &source, Destination *to, const char *when)
{
    to->Discard();
    QLIB_LOG(LOG_ERR, "%s:%d [%s] changed while it was %s; it is kept", source.c_str(), when);
    QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
    return -1;
}

// The written copy on its medium and at its name: a replacement renamed over
// the earlier copy. False (the code set, what it wrote removed).
bool PutInPlace(Destination *to, bool sync)
{
    bool done = (!sync && !to->Replacing()) || kest::core::SyncDescriptor(to->fd.Get());
    if (done && to->Replacing()) {
        done = to->folder->Rename(to->written.c_str(), *to->folder, to->name.c_str(), 0);
        if (done) {
            to->written = to->name;
        }
    }
    done = done && (!sync && !to->Replacing() ? true : to->folder->Sync());
    if (!done) {
        int error = errno;
        to->Discard();
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
        QLIB_LOG(LOG_ERR, "%s:%d failed to sync [%s], reason=[(%d)%s]", to->Path().c_str(), error,
                 strerror(error));
    }
    return done;
}

int CopyRegular(const Folder &from, const char *name, const Folder &into, const std::string &toName,
                const KEST_COPY_OPTION *pOption, int srcType, int dstType, int blFileIndex,
                std::string *pDone, copy::CopiedFiles *copied)
{
    const KEST_COPY_OPTION &option = copy::Options(pOption);
    const std::string source = from.PathOf(name);
    Destination to;
    to.folder = &into;
    to.name = toName;
    if (option.move) {
        struct stat existing;
        struct stat seen;
        if (into.StatChild(to.name.c_str(), &existing)) {
            // Moving a file onto itself leaves it alone.
            if (from.StatChild(name, &seen) && SameNode(existing, seen)) {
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
        int moved =
            MoveByRename(from, name, into, to.name, pOption, srcType, dstType, blFileIndex, pDone);
        if (moved <= 0) {
            return moved;
        }
    }
    if (dstType == KEST_FS_VFAT) {
        std::string fitted = copy::FatPath(to.Path());
        if (fitted.empty()) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to replace FAT filename = %s, reason=[0x%04X]",
                     to.Path().c_str(), QLIBCErrGet());
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            return -1;
        }
        to.name = kest::base::PathName(fitted);
    }
    struct stat seen;
    if (!from.StatChild(name, &seen)) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d failed to check [%s] [(%d)%m]", source.c_str(), err);
        QLIB_ERR_SET(err == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_GENERAL);
        return -1;
    }
    Fd in(S_ISREG(seen.st_mode) ? from.OpenFileAs(name, O_RDONLY, kest::core::NodeIdOf(seen)) : -1);
    KESTSTAT kept;
    if (!in.Valid() ||
        QLIBCFileFStat(in.Get(), KESTST_STAT | KESTST_SMB_ATTR | KESTST_CRTIME, &kept) != 0) {
        int err = S_ISREG(seen.st_mode) ? errno : S_ISDIR(seen.st_mode) ? EISDIR : EINVAL;
        if (err == EACCES) {
            QLIB_ERR_SET(QLIB_ERR_ACCESS_DENIED);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d failed to check [%s] [(%d)%m]", source.c_str(), err);
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
        }
        return -1;
    }
    struct stat existing;
    if (into.StatChild(to.name.c_str(), &existing) && SameNode(existing, seen)) {
        return 0;
    }
    kest::core::FileStamp read;
    if (!kest::core::StampOfFd(in.Get(), &read)) {
        QLIB_LOG(LOG_ERR, "%s:%d stat src: [%s] [(%d)%m]", source.c_str(), errno);
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        return -1;
    }
    uint64_t size = static_cast<uint64_t>(kept.st_size);
    if (CheckRoom(into, size, dstType) != 0) {
        return -1;
    }
    bool skipped = false;
    if (!OpenDestination(&to, option, kept.st_mode & 07777, &skipped)) {
        return skipped ? 0 : -1;
    }
    if (KESTFileCopyFd(in.Get(), to.fd.Get(), size, option.pfnProgress, option.pfnCancel) != 0) {
        bool cancelled = option.pfnCancel != nullptr && option.pfnCancel() != 0;
        to.Discard();
        return cancelled ? 0 : -1;
    }
    // Written meanwhile, the file is in neither place whole: the copy holds a
    // mix, and a move would remove what it did not take. A copy of a file
    // that only grew holds it as it was when it was opened.
    kest::core::FileStamp after;
    if (!kest::core::StampOfFd(in.Get(), &after)) {
        return ChangedWhileCopied(source, &to, "copied");
    }
    if (after != read && (option.move || after.ino != read.ino || after.size < read.size ||
                          !StillBeginsAsCopied(in.Get(), to.fd.Get(), size))) {
        return ChangedWhileCopied(source, &to, "copied");
    }
    if (dstType != KEST_FS_VFAT) {
        copy::SetOwner(to.fd.Get(), kept, option);
    }
    copy::CopySmbAttributes(to.fd.Get(), kept, to.Path().c_str());
    copy::CopyTimesAt(to.fd.Get(), kept, to.Path().c_str());
    // A moved file is on its medium, with its name, before its source goes;
    // a replacement before it takes the earlier copy's place.
    if (!PutInPlace(&to, option.move != 0)) {
        return -1;
    }
    // Saved again once read: the source is the newer file and stays.
    if (option.move && !StillAsRead(from, name, read)) {
        return ChangedWhileCopied(source, &to, "moved");
    }
    const std::string target = to.Path();
    if (option.copyAcl && !AclToolRunAt("-copy", in.Get(), to.fd.Get())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", source.c_str(),
                 target.c_str());
    }
    // Cancelled once its data is copied, a move leaves its source whole, the
    // metadata with it.
    bool moving = option.move && (option.pfnCancel == nullptr || option.pfnCancel() == 0);
    KESTEACopy(source.c_str(), target.c_str(), moving ? 1 : 0, option.copyEADir, srcType, dstType,
               blFileIndex, option.mediaIndexOff != 1);
    *pDone = target;
    if (copied != nullptr && !option.move) {
        copied->Add(read);
    }
    if (moving) {
        // A save while the metadata followed: both files stay, the newer one here.
        if (!StillAsRead(from, name, read)) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] changed while it was moved; it is kept", source.c_str());
            QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
            return -1;
        }
        from.RemoveFileAs(name, kest::core::NodeIdOf(seen));
    }
    return 0;
}

int Reported(int rc, const std::string &source, const KEST_COPY_OPTION *pOption)
{
    if (rc < 0 && pOption != nullptr && pOption->pfnError != nullptr) {
        pOption->pfnError(source.c_str(), QLIBCErrGet());
    }
    return rc;
}

}  // namespace

namespace kest::shares::copy {

int FileCopyRegularAt(const core::Folder &from, const char *name, const core::Folder &into,
                      const std::string &toName, const KEST_COPY_OPTION *pOption, int srcType,
                      int dstType, int blFileIndex, std::string *pDone, CopiedFiles *copied)
{
    pDone->clear();
    int rc = CopyRegular(from, name, into, toName, pOption, srcType, dstType, blFileIndex, pDone,
                         copied);
    return Reported(rc, from.PathOf(name), pOption);
}

int FileCopyRegularTo(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                      int dstType, int blFileIndex, std::string *pDone, CopiedFiles *copied)
{
    pDone->clear();
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int srcType = FSTypeOf(szSrc);
    if (srcType < 0) {
        return Reported(-1, szSrc, pOption);
    }
    const std::string source(szSrc);
    const std::string target(szDst);
    const std::string name = base::PathName(source);
    const std::string toName = base::PathName(target);
    // The folders the caller named; the files in them are never reached
    // through a link.
    core::Folder from;
    core::Folder into;
    if (!from.OpenRoot(base::PathFolder(source))) {
        QLIB_ERR_SET(errno == EACCES ? QLIB_ERR_ACCESS_DENIED : QLIB_ERR_GENERAL);
        return Reported(-1, source, pOption);
    }
    if (!into.OpenRoot(base::PathFolder(target))) {
        QLIB_ERR_SET(OpenCode(errno, target));
        return Reported(-1, source, pOption);
    }
    if (dstType == -1 && (dstType = FSTypeOf(into.Path())) < 0) {
        return Reported(-1, source, pOption);
    }
    int rc = CopyRegular(from, name.c_str(), into, toName, pOption, srcType, dstType, blFileIndex,
                         pDone, copied);
    return Reported(rc, source, pOption);
}

}  // namespace kest::shares::copy

int FileCopyRegular(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                    int dstType, int blFileIndex)
{
    std::string done;
    return kest::shares::copy::FileCopyRegularTo(szSrc, szDst, pOption, dstType, blFileIndex,
                                                 &done);
}
