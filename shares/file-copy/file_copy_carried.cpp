// The passes over a finished copy's source: what was saved again is copied
// again, whole, beside its copy and renamed over it; what arrived is removed.
// Both sides are walked by their folders' descriptors, each folder checked
// to be the one the copy saw and made.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "file_copy_steps.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::shares::copy {

namespace {

using core::Folder;
using core::NodeIdOf;

void Kept(const std::string &path, const char *why)
{
    QLIB_LOG(LOG_WARNING, "%s:%d [%s] %s; it is kept", path.c_str(), why);
}

// The entry's name at the destination, as the copy made it; empty when it
// has none.
std::string Counterpart(const Folder &to, const std::string &name, int dstType)
{
    if (dstType != KEST_FS_VFAT) {
        return name;
    }
    const std::string fitted = FatPath(to.PathOf(name.c_str()));
    return fitted.empty() ? fitted : base::PathName(fitted);
}

// The file index learns of the source folder as a whole, not of each entry.
const KEST_EA_INDEX_SELECTOR kUntold = {0, 0};

// A file saved again while it is copied again is given this many rounds.
constexpr int kCopyAgainRounds = 3;

// The folder a later pass enters: the one the copy saw (or made) at that
// position, or, without a record, the one its parent shows.
bool EnterAsCopied(const Folder &parent, const char *name, const struct stat &st,
                   const core::TreeRecord *record, const std::string &relative, Folder *child)
{
    core::NodeId expected = NodeIdOf(st);
    core::NodeId recorded;
    if (record != nullptr && (!record->Find(relative, &recorded) || recorded != expected)) {
        errno = ESTALE;
        return false;
    }
    return parent.OpenFolderAs(name, expected, child);
}

// The source file's data once more, written beside its copy and renamed over
// it once whole and synced: the copy is never cut, and the new one keeps the
// owner, mode and attributes given to the old. The identity of what was
// read, or false (logged, the old copy left as it was).
bool CopyAgain(const Folder &from, const char *name, const struct stat &was, const Folder &to,
               const std::string &copyName, core::FileStamp *read)
{
    const std::string copy = to.PathOf(copyName.c_str());
    KESTSTAT times;
    struct stat old;
    base::UniqueFd in(from.OpenFileAs(name, O_RDONLY, NodeIdOf(was)));
    // A copy with a second name may be anyone's file: it is not the one made.
    bool ready =
        in.Valid() &&
        QLIBCFileFStat(in.Get(), KESTST_STAT | KESTST_SMB_ATTR | KESTST_CRTIME, &times) == 0 &&
        core::StampOfFd(in.Get(), read) && to.StatChild(copyName.c_str(), &old) &&
        S_ISREG(old.st_mode) && old.st_nlink == 1;
    base::UniqueFd kept(ready ? to.OpenFileAs(copyName.c_str(), O_RDONLY, NodeIdOf(old)) : -1);
    std::string temporary;
    base::UniqueFd out(kept.Valid() ? to.MakeTemporary(".kest-carry", O_WRONLY, 0600, &temporary)
                                    : -1);
    core::FileStamp after;
    bool copied = out.Valid() &&
                  KESTFileCopyFd(in.Get(), out.Get(), static_cast<uint64_t>(read->size), nullptr,
                                 nullptr) == 0 &&
                  core::StampOfFd(in.Get(), &after) && after == *read;
    int error = errno;
    if (copied) {
        if (fchown(out.Get(), old.st_uid, old.st_gid) != 0 ||
            fchmod(out.Get(), old.st_mode & 07777) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to give [%s] its owner and mode, reason=[(%d)%m]",
                     copy.c_str(), errno);
        }
        core::CopyAttributes(kept.Get(), out.Get(), copy);
        CopySmbAttributes(out.Get(), times, copy.c_str());
        CopyTimesAt(out.Get(), times, copy.c_str());
        copied = core::SyncDescriptor(out.Get()) &&
                 to.Rename(temporary.c_str(), to, copyName.c_str(), 0) && to.Sync();
        error = errno;
        if (copied) {
            temporary.clear();
        }
    }
    if (!temporary.empty()) {
        out.Reset();
        to.RemoveFile(temporary.c_str());
    }
    if (!copied) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to copy [%s] again to [%s], reason=[(%d)%s]",
                 from.PathOf(name).c_str(), copy.c_str(), error, strerror(error));
    }
    return copied;
}

// The source file is what its copy holds: as the copy read it, or, without a
// record of that, of the size and modification time the copy carries.
bool AsCopied(const struct stat &was, const struct stat &now, const CopiedFiles *copied)
{
    if (copied != nullptr) {
        return copied->Holds(core::StampOf(was));
    }
    return now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

// A source file saved again since its copy was made is copied again until
// one copy is whole and the file stayed as that copy read it. True when its
// copy holds what it holds, with *held the identity it holds.
bool CarriedAsItIs(const Folder &from, const char *name, const Folder &to,
                   const std::string &copyName, const struct stat &was, const struct stat &now,
                   CopiedFiles *copied, core::FileStamp *held)
{
    *held = core::StampOf(was);
    if (AsCopied(was, now, copied)) {
        return true;
    }
    struct stat seen = was;
    for (int round = 0; round < kCopyAgainRounds; ++round) {
        QLIB_LOG(LOG_WARNING, "%s:%d [%s] changed after it was copied; it is copied again",
                 from.PathOf(name).c_str());
        core::FileStamp read;
        struct stat st;
        if (!CopyAgain(from, name, seen, to, copyName, &read)) {
            return false;
        }
        if (!from.StatChild(name, &st) || !S_ISREG(st.st_mode)) {
            return false;
        }
        if (core::StampOf(st) == read) {
            if (copied != nullptr) {
                copied->Add(read);
            }
            *held = read;
            return true;
        }
        seen = st;
    }
    return false;
}

// What a walk over the source does with the files whose copies arrived.
enum class Pass {
    kCarry,   // copies again what changed since its copy was made
    kRemove,  // the same, then removes them and the folders left empty
};

// The two sides of a pass and what it knows of them.
struct CarryRun {
    Pass pass;
    int srcType;
    int dstType;
    CopiedFiles *copied;
};

// The source folder `name` of parent once its entries are carried, removed
// only while it is the folder walked: true when it is gone.
bool RemoveEmptied(const CarryRun &run, const Folder &parent, const char *name,
                   const Folder &folder, const KEST_EA_INDEX_SELECTOR *told)
{
    if (!parent.RemoveEmptyFolder(name, folder.Id())) {
        if (errno == ENOTEMPTY || errno == EEXIST) {
            Kept(folder.Path(), "holds entries that were not carried");
        }
        return false;
    }
    // The folder's own metadata, kept beside it in its parent.
    KESTEARemove(folder.Path().c_str(), run.srcType, told);
    return true;
}

// One folder of the source as a pass is in it: its copy, and whether every
// file that arrived in it holds what its source holds (kCarry) or whether its
// subfolders are gone (kRemove; the folder itself is its parent's to remove).
struct CarryFrame {
    Folder to;
    bool whole;
};

// A pass as a visitor of core's walk over the source: the copy's folder of
// each source folder is entered beside it, checked to be the one the copy
// made.
class CarryWalker : public core::TreeVisitor {
public:
    CarryWalker(const CarryRun &run, Folder to) : run_(run)
    {
        frames_.push_back(CarryFrame{std::move(to), true});
    }

    // The top's, once the walk is done.
    bool Whole() const { return frames_.front().whole; }

    core::TreeVisit Entry(const Folder &from, const char *name, const struct stat &was,
                          const std::string &relative) override
    {
        const std::string entry(name);
        // Metadata goes with its own file; the rest of these never travel.
        if (entry == KEST_EA_DIR || EAIsHiddenName(name) == 1 || entry.compare(0, 2, "._") == 0) {
            return core::TreeVisit::kNext;
        }
        CarryFrame &frame = frames_.back();
        const Folder &to = frame.to;
        const std::string source = from.PathOf(name);
        const std::string copyName = Counterpart(to, entry, run_.dstType);
        struct stat now = {};
        bool arrived = !copyName.empty() && to.StatChild(copyName.c_str(), &now);
        if (S_ISDIR(was.st_mode)) {
            if (!arrived || !S_ISDIR(now.st_mode)) {
                if (removing()) {
                    Kept(source, "did not arrive");
                }
                return core::TreeVisit::kNext;
            }
            core::NodeId recorded;
            if (run_.copied != nullptr &&
                (!run_.copied->SourceFolders().Find(relative, &recorded) ||
                 recorded != NodeIdOf(was))) {
                return NotCopied(source);
            }
            copyName_ = copyName;
            copySeen_ = now;
            return core::TreeVisit::kEnter;
        }
        core::FileStamp held;
        if (!S_ISREG(was.st_mode)) {
            if (removing()) {
                Kept(source, "is not a regular file or folder and is not copied");
            }
        } else if (!arrived || !S_ISREG(now.st_mode)) {
            if (removing()) {
                Kept(source, "did not arrive");
            }
        } else if (!CarriedAsItIs(from, name, to, copyName, was, now, run_.copied, &held)) {
            // Its new content is in no other place.
            Kept(source, "changed after it was copied");
            frame.whole = false;
        } else if (removing()) {
            struct stat last;
            // Removed only while it is what its copy holds.
            if (!from.StatChild(name, &last) || core::StampOf(last) != held ||
                !from.RemoveFileAs(name, NodeIdOf(last))) {
                Kept(source, "changed after it was copied");
            } else {
                KESTEARemove(source.c_str(), run_.srcType, &kUntold);
            }
        }
        return core::TreeVisit::kNext;
    }

    core::TreeVisit Enter(const Folder &parent, const char *name, const Folder &,
                          const std::string &relative) override
    {
        const core::TreeRecord *record =
            run_.copied != nullptr ? &run_.copied->CopyFolders() : nullptr;
        Folder copy;
        if (!EnterAsCopied(frames_.back().to, copyName_.c_str(), copySeen_, record, relative,
                           &copy)) {
            return NotCopied(parent.PathOf(name));
        }
        frames_.push_back(CarryFrame{std::move(copy), true});
        return core::TreeVisit::kEnter;
    }

    bool Leave(const Folder &parent, const char *name, const Folder &folder,
               const std::string &) override
    {
        bool carried = frames_.back().whole;
        frames_.pop_back();
        if (removing()) {
            EmptiedMetadata(folder);
        }
        bool whole = removing() ? RemoveEmptied(run_, parent, name, folder, &kUntold) : carried;
        frames_.back().whole = whole && frames_.back().whole;
        return true;
    }

    core::TreeVisit Missed(const Folder &folder, const char *name, const std::string &,
                           core::TreeMiss miss, int err) override
    {
        const std::string path = name[0] == '\0' ? folder.Path() : folder.PathOf(name);
        if (miss == core::TreeMiss::kEnter) {
            if (err == EMLINK) {
                Kept(path, "is deeper than a copy goes");
                frames_.back().whole = false;
                return core::TreeVisit::kNext;
            }
            return NotCopied(path);
        }
        if (miss == core::TreeMiss::kRead) {
            // Carried as far as it can be read; what it holds stays.
            Kept(path, "cannot be read");
            if (removing() && name[0] != '\0') {
                frames_.back().whole = false;
            }
        }
        // An entry that cannot be looked at is left as it is.
        return core::TreeVisit::kNext;
    }

    // The folder's own metadata folder, once its files are gone.
    static void EmptiedMetadata(const Folder &folder)
    {
        EARemoveEADirIfEmpty((folder.Path() + "/" KEST_EA_DIR).c_str());
    }

private:
    bool removing() const { return run_.pass == Pass::kRemove; }

    core::TreeVisit NotCopied(const std::string &source)
    {
        Kept(source, "is not the folder that was copied, or its copy is not");
        frames_.back().whole = false;
        return core::TreeVisit::kNext;
    }

    const CarryRun &run_;
    std::vector<CarryFrame> frames_;
    std::string copyName_;  // the copy of the folder Entry asked to enter
    struct stat copySeen_ = {};
};

// Walks the source below from, its copy to. kCarry: true when every file
// that arrived holds what its source holds. kRemove: true when its
// subfolders are gone.
bool WalkCarried(const CarryRun &run, const Folder &from, Folder to)
{
    CarryWalker walker(run, std::move(to));
    core::WalkTree(from, walker);
    if (run.pass == Pass::kRemove) {
        CarryWalker::EmptiedMetadata(from);
    }
    return walker.Whole();
}

// The kinds of both sides, or false (logged).
bool KindsOf(const std::string &source, const std::string &destination, int *srcType, int *dstType)
{
    *srcType = FSTypeOf(source);
    *dstType = FSTypeOf(destination);
    if (*srcType < 0 || *dstType < 0) {
        Kept(source, "is on a volume whose kind cannot be told");
        return false;
    }
    return true;
}

// The tops of both sides, the source's held by its parent: each the one the
// copy saw and made. False (logged) otherwise.
bool OpenTops(const std::string &source, const std::string &copy, const CopiedFiles *copied,
              Folder *sourceParent, Folder *from, Folder *to)
{
    struct stat seenSource;
    bool opened = sourceParent->OpenRoot(base::PathFolder(source)) &&
                  sourceParent->StatChild(base::PathName(source).c_str(), &seenSource) &&
                  EnterAsCopied(*sourceParent, base::PathName(source).c_str(), seenSource,
                                copied ? &copied->SourceFolders() : nullptr, "", from) &&
                  to->OpenRoot(copy);
    core::NodeId recorded;
    if (opened && copied != nullptr &&
        (!copied->CopyFolders().Find("", &recorded) || recorded != to->Id())) {
        errno = ESTALE;
        opened = false;
    }
    if (!opened) {
        Kept(source, "or its copy is not the folder the copy saw");
    }
    return opened;
}

}  // namespace

bool CopyDurable(const core::FileSystemHold &hold, const std::string &target)
{
    if (hold.Sync()) {
        return true;
    }
    int error = errno;
    QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
    QLIB_LOG(LOG_ERR, "%s:%d failed to sync the copy [%s], reason=[(%d)%s]", target.c_str(), error,
             strerror(error));
    return false;
}

bool CarryChanges(const std::string &source, const std::string &copy, CopiedFiles *copied)
{
    CarryRun run{Pass::kCarry, 0, 0, copied};
    Folder sourceParent;
    Folder from;
    Folder to;
    if (!KindsOf(source, copy, &run.srcType, &run.dstType) ||
        !OpenTops(source, copy, copied, &sourceParent, &from, &to) ||
        !WalkCarried(run, from, std::move(to))) {
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        return false;
    }
    return true;
}

bool RemoveCarried(const std::string &source, const std::string &destination, CopiedFiles *copied)
{
    struct stat st;
    if (lstat(source.c_str(), &st) != 0 && errno == ENOENT) {
        return true;
    }
    CarryRun run{Pass::kRemove, 0, 0, copied};
    Folder sourceParent;
    Folder from;
    Folder to;
    if (!KindsOf(source, destination, &run.srcType, &run.dstType) ||
        !OpenTops(source, destination, copied, &sourceParent, &from, &to)) {
        return false;
    }
    WalkCarried(run, from, std::move(to));
    return RemoveEmptied(run, sourceParent, base::PathName(source).c_str(), from, nullptr);
}

}  // namespace kest::shares::copy
