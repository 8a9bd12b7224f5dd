// Copying or moving a folder tree: renamed whole within a file system, else
// walked entry by entry, each folder finished with its attributes once its
// entries are in.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "acl_tool.h"
#include "file_copy_steps.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"
#include "path_parts.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

using namespace kest::shares;

using kest::core::Folder;
using kest::core::TreeMiss;
using kest::core::TreeVisit;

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
    // Both folders reached with no link followed that a user could have
    // laid: the rename moves the folder the paths name, never one of root's
    // a swapped folder on the way would lead to.
    Folder from;
    Folder to;
    std::string fromName;
    std::string toName;
    if (kest::core::OpenTreeParent(szSrc, &from, &fromName) &&
        kest::core::OpenTreeParent(szDst, &to, &toName) &&
        from.Rename(fromName.c_str(), to, toName.c_str(), 0)) {
        struct stat st;
        if (!to.StatChild(toName.c_str(), &st)) {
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

// Makes the destination folder (closed to others until its entries are in),
// or takes an existing one to merge into: 0 made now, 1 there already, -1
// (the code set).
int MakeFolder(const Folder &parent, const std::string &name, Folder *made)
{
    if (parent.MakeFolder(name.c_str(), 0700, made)) {
        return 0;
    }
    int err = errno;
    const std::string to = parent.PathOf(name.c_str());
    if (err == EEXIST) {
        struct stat st;
        if (!parent.StatChild(name.c_str(), &st)) {
            err = errno;
            QLIB_ERR_SET(err == ENOENT   ? QLIB_ERR_NO_SUCH_ENTRY
                         : err == EACCES ? QLIB_ERR_ACCESS_DENIED
                                         : QLIB_ERR_STAT_FAILED);
            return -1;
        }
        // A link there is no folder to merge into: it is never followed.
        if (!S_ISDIR(st.st_mode) ||
            !parent.OpenFolderAs(name.c_str(), kest::core::NodeIdOf(st), made)) {
            QLIB_ERR_SET(QLIB_ERR_NOT_A_DIRECTORY);
            return -1;
        }
        return 1;
    }
    int code = err == EPERM    ? QLIB_ERR_ACCESS_DENIED
               : err == ENOENT ? QLIB_ERR_NO_SUCH_ENTRY
               : err == ELOOP || err == ESTALE
                   ? QLIB_ERR_DESTINATION_EXISTS
                   : kest::core::ErrFromErrno(err, {EACCES, ENOSPC, EROFS, ENAMETOOLONG, EDQUOT},
                                              QLIB_ERR_GENERAL);
    if (code == QLIB_ERR_GENERAL) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to mkdir path = %s, reason=[(%d)/%m]", to.c_str(), err);
    }
    QLIB_ERR_SET(code);
    return -1;
}

// What a walk carries through the whole tree.
struct TreeCopyRun {
    const KEST_COPY_OPTION *pOption;
    const KEST_COPY_OPTION &option;
    int srcType;
    int dstType;
    int blFileIndex;
    bool fresh;
    copy::CopiedFiles *copied;
};

// The folder's own attributes, ACL, metadata, owner and times, once its
// entries are in; a folder made now gets its mode. Failures are logged only.
void FinishFolder(const Folder &source, const Folder &to, const KESTSTAT &before, bool made,
                  const TreeCopyRun &run)
{
    const KEST_COPY_OPTION &option = run.option;
    const std::string from = source.Path();
    const std::string into = to.Path();
    KESTSTAT now;
    if (QLIBCFileFStat(source.Fd(), KESTST_STAT | KESTST_SMB_ATTR, &now) != 0) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d failed to stat source path = %s, reason=[(%d)%m]", from.c_str(),
                 err);
        QLIB_ERR_SET(StatCode(err));
        return;
    }
    if (made && fchmod(to.Fd(), before.st_mode & 07777) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to chmod dest path = %s, reason=[(%d)%m]", into.c_str(),
                 errno);
    }
    copy::CopySmbAttributes(to.Fd(), now, into.c_str());
    if (option.copyAcl && !AclToolRunAt("-copy", source.Fd(), to.Fd())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy ACL from [%s] to [%s]", from.c_str(), into.c_str());
    }
    KESTEACopy(from.c_str(), into.c_str(), option.move, option.copyEADir, run.srcType, run.dstType,
               run.blFileIndex, option.mediaIndexOff != 1);
    if (run.dstType != KEST_FS_VFAT) {
        copy::SetOwner(to.Fd(), before, option);
    }
    copy::CopyTimesAt(to.Fd(), before, into.c_str());
}

// The source folder of a move whose every entry arrived, removed through its
// parent while it is still the folder that was copied.
void RemoveMovedFolder(const Folder &parent, const char *name, const Folder &source)
{
    kest::core::RemoveTree(source, KEST_EA_DIR);
    if (!parent.RemoveEmptyFolder(name, source.Id()) && errno != ENOENT && errno != EBUSY) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to remove(%s), reason=[(%d)%m]", source.Path().c_str(),
                 errno);
    }
}

// The code of a folder that cannot be read on.
int ReadCode(int err)
{
    return err == EACCES ? QLIB_ERR_ACCESS_DENIED
           : err == EIO  ? QLIB_ERR_NO_SUCH_ENTRY
                         : QLIB_ERR_GENERAL;
}

// The name an entry gets at the destination.
std::string DestinationName(const Folder &to, const char *name, int dstType)
{
    if (dstType != KEST_FS_VFAT) {
        return name;
    }
    const std::string fitted = copy::FatPath(to.PathOf(name));
    return fitted.empty() ? std::string() : kest::base::PathName(fitted);
}

// One folder of the source as the walk is in it, and its copy.
struct CopyFrame {
    Folder to;
    KESTSTAT before;  // the source folder's, before its entries
    bool made;        // made now, not taken to merge into
    bool mergedInto;  // taken, to stay (nothing written over)
    bool allArrived;  // every entry copied
};

// The folder copy as a visitor of core's walk: each source folder's copy is
// made as the walk enters it and finished once the walk leaves it.
class DirectoryCopier : public kest::core::TreeVisitor {
public:
    explicit DirectoryCopier(const TreeCopyRun &run) : run_(run), option_(run.option) {}

    // The copy of the source folder at `relative`, made (or taken) in
    // dstParent as dstName: 0, or -1 (the code set).
    int Open(const Folder &source, const Folder &dstParent, const std::string &dstName,
             const std::string &relative)
    {
        CopyFrame frame{};
        if (QLIBCFileFStat(source.Fd(), KESTST_STAT | KESTST_CRTIME, &frame.before) != 0) {
            int err = errno;
            int code = QLIBCErrGet();
            QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileStat: (%s), %s, kesterr=%x.", source.Path().c_str(),
                     strerror(err), code);
            QLIB_ERR_SET(StatCode(err));
            return -1;
        }
        int made = MakeFolder(dstParent, dstName, &frame.to);
        const std::string into = dstParent.PathOf(dstName.c_str());
        // Below the top of a fresh copy anything in the way is a collision,
        // such as two source names that became one on FAT.
        if (run_.fresh && !relative.empty() &&
            (made == 1 || (made < 0 && QLIBCErrGet() == QLIB_ERR_NOT_A_DIRECTORY))) {
            return Fail(option_, into, QLIB_ERR_DESTINATION_EXISTS);
        }
        if (made < 0) {
            return Fail(option_, into, QLIBCErrGet());
        }
        if (run_.copied != nullptr) {
            run_.copied->AddFolder(relative, source.Stat(), frame.to.Stat());
        }
        frame.made = made == 0;
        frame.mergedInto = made == 1 && option_.overwrite != 1;
        frame.allArrived = true;
        frames_.push_back(std::move(frame));
        return 0;
    }

    // The folder Opened last, once its entries are in: its attributes, and
    // the source folder `srcName` of srcParent removed when it moved whole.
    // False when the copy was cancelled.
    bool Close(const Folder &srcParent, const char *srcName, const Folder &source)
    {
        // A cancellation inside the last entry leaves this folder as it is too.
        if (Cancelled()) {
            return false;
        }
        CopyFrame frame = std::move(frames_.back());
        frames_.pop_back();
        FinishFolder(source, frame.to, frame.before, frame.made, run_);
        if (option_.move && frame.allArrived && !frame.mergedInto) {
            RemoveMovedFolder(srcParent, srcName, source);
        }
        return true;
    }

    // What a walk that ended early returns: 0 when it was cancelled, -1 when
    // an entry failed and ended it.
    int Result() const { return cancelled_ ? 0 : result_; }

    TreeVisit Entry(const Folder &source, const char *name, const struct stat &st,
                    const std::string &) override
    {
        if (Skipped(name)) {
            return TreeVisit::kNext;
        }
        if (Cancelled()) {
            return TreeVisit::kStop;
        }
        const Folder &to = frames_.back().to;
        if (S_ISREG(st.st_mode)) {
            std::string done;
            return Done(source, copy::FileCopyRegularAt(source, name, to, name, run_.pOption,
                                                        run_.srcType, run_.dstType,
                                                        run_.blFileIndex, &done, run_.copied));
        }
        if (S_ISDIR(st.st_mode)) {
            toName_ = DestinationName(to, name, run_.dstType);
            if (!toName_.empty()) {
                return TreeVisit::kEnter;
            }
            QLIB_LOG(LOG_ERR, "%s:%d failed to replace FAT filename=[%s], reason=[0x%04X]",
                     to.PathOf(name).c_str(), QLIBCErrGet());
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            return Done(source, -1);
        }
        // Links, devices, pipes and sockets are not copied; a link is never
        // followed.
        QLIB_LOG(LOG_INFO, "%s:%d [%s] is not a regular file or folder; it is not copied",
                 source.PathOf(name).c_str());
        return TreeVisit::kNext;
    }

    TreeVisit Enter(const Folder &parent, const char *, const Folder &folder,
                    const std::string &relative) override
    {
        if (Open(folder, frames_.back().to, toName_, relative) != 0) {
            return Done(parent, -1);
        }
        return TreeVisit::kEnter;
    }

    bool Leave(const Folder &parent, const char *name, const Folder &folder,
               const std::string &) override
    {
        return Close(parent, name, folder) && Done(parent, 0) != TreeVisit::kStop;
    }

    TreeVisit Missed(const Folder &folder, const char *name, const std::string &, TreeMiss miss,
                     int err) override
    {
        if (Skipped(name)) {
            return TreeVisit::kNext;
        }
        if (Cancelled()) {
            return TreeVisit::kStop;
        }
        const std::string path = name[0] == '\0' ? folder.Path() : folder.PathOf(name);
        if (miss == TreeMiss::kRead) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to read source dir = %s, reason=[(%d)%m]", path.c_str(),
                     err);
            Fail(option_, path, ReadCode(err));
            if (name[0] == '\0') {
                result_ = -1;
                return TreeVisit::kStop;
            }
        } else if (miss == TreeMiss::kEnter) {
            Fail(option_, path,
                 err == EMLINK   ? QLIB_ERR_PATH_TOO_LONG
                 : err == EACCES ? QLIB_ERR_ACCESS_DENIED
                                 : QLIB_ERR_GENERAL);
        } else {
            // An entry gone or closed to us fails alone; anything else is the
            // folder that cannot be read on.
            Fail(option_, err == ENOENT || err == EACCES ? path : folder.Path(),
                 err == ENOENT   ? QLIB_ERR_FILE_NOT_FOUND
                 : err == EACCES ? QLIB_ERR_ACCESS_DENIED
                                 : ReadCode(err));
        }
        return Done(folder, -1);
    }

private:
    bool Cancelled()
    {
        cancelled_ = cancelled_ || (option_.pfnCancel != nullptr && option_.pfnCancel() != 0);
        return cancelled_;
    }

    // An entry of source done with rc: a failure keeps its folder, and ends
    // the copy when it stops on errors.
    TreeVisit Done(const Folder &source, int rc)
    {
        if (rc != 0) {
            frames_.back().allArrived = false;
            if (option_.stopOnError) {
                result_ = rc;
                return TreeVisit::kStop;
            }
            return TreeVisit::kNext;
        }
        if (option_.clearArchiveBit && KESTBackupCleanDirArchiveBit(source.Path().c_str()) != 0) {
            QLIB_LOG(LOG_ERR,
                     "%s:%d KESTBackupCleanDirArchiveBit() failed!! szDir=[%s], kesterr=[0x%04X]",
                     source.Path().c_str(), QLIBCErrGet());
        }
        return TreeVisit::kNext;
    }

    const TreeCopyRun &run_;
    const KEST_COPY_OPTION &option_;
    std::vector<CopyFrame> frames_;
    std::string toName_;  // the destination's name of the folder Entry asked to enter
    bool cancelled_ = false;
    int result_ = 0;
};

// The walk; the top is the folder the copy was asked for, by the caller's
// paths, never a link at their last names.
int Walk(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption, int srcType,
         int dstType, int blFileIndex, bool fresh, copy::CopiedFiles *copied, const Folder *into)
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
    const std::string source(szSrc);
    const std::string srcName = kest::base::PathName(source);
    Folder srcParent;
    Folder top;
    if (!srcParent.OpenRoot(kest::base::PathFolder(source)) ||
        !srcParent.OpenFolder(srcName.c_str(), &top)) {
        int err = errno;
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
    Folder opened;
    if (into == nullptr && !opened.OpenRoot(kest::base::PathFolder(to))) {
        int err = errno;
        return Fail(option, to,
                    err == EACCES   ? QLIB_ERR_ACCESS_DENIED
                    : err == ENOENT ? QLIB_ERR_NO_SUCH_ENTRY
                                    : QLIB_ERR_GENERAL);
    }
    const Folder &dstParent = into != nullptr ? *into : opened;
    const TreeCopyRun run{pOption, option, srcType, dstType, blFileIndex, fresh, copied};
    DirectoryCopier copier(run);
    if (copier.Open(top, dstParent, kest::base::PathName(to), "") != 0) {
        return -1;
    }
    if (!kest::core::WalkTree(top, copier)) {
        return copier.Result();
    }
    copier.Close(srcParent, srcName.c_str(), top);
    return 0;
}

}  // namespace

namespace kest::shares::copy {

int DirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                  int srcType, int dstType, int blFileIndex, bool fresh, CopiedFiles *copied,
                  const core::Folder *into)
{
    return Walk(szSrc, szDst, pOption, srcType, dstType, blFileIndex, fresh, copied, into);
}

}  // namespace kest::shares::copy

int FileCopyDirectoryTree(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                          int srcType, int dstType, int blFileIndex)
{
    return Walk(szSrc, szDst, pOption, srcType, dstType, blFileIndex, false, nullptr, nullptr);
}
