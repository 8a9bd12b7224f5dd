// Copying a tree between two folders' descriptors, as a visitor of the walk:
// files through their descriptors, links as links, folders made fresh
// (closed to others until their entries are in) and checked to be the ones
// made.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "byte_copy.h"
#include "file_sync.h"
#include "qlib_log.h"
#include "tree_steps.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

// Tells whether a source was written to while it was being copied. The change time is compared
// too, as a writer can set the modification time back.
bool SameContent(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Owner, mode, extended attributes (an ACL among them) and times of the
// source onto a copy's descriptor.
bool Finish(int source, int fd, const struct stat &st, const TreeCopy &how, const std::string &path)
{
    // The owner goes first, because fchown may clear the setuid and setgid bits that fchmod then
    // sets.
    if (how.keepOwner && geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
        return false;
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
        return false;
    }
    CopyAttributes(source, fd, path);
    // Times follow the other changes, and the sync comes last to cover them all.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(fd, times) == 0 && (!how.sync || SyncDescriptor(fd));
}

// The copy as a visitor of the walk: the copy's folder of each source folder
// the walk is in, the top's first.
class TreeCopier : public TreeVisitor {
public:
    TreeCopier(const Folder &to, const TreeCopy &how) : top_(to), how_(how) {}

    TreeVisit Entry(const Folder &from, const char *name, const struct stat &st,
                    const std::string &position) override
    {
        // A folder refused here is not entered, so nothing below it is copied either.
        if (how_.take && !how_.take(position, st)) {
            return TreeVisit::kNext;
        }
        const Folder &to = Copy();
        bool copied = true;
        if (S_ISREG(st.st_mode)) {
            copied = File(from, to, name, st, position);
        } else if (S_ISLNK(st.st_mode)) {
            copied = Link(from, to, name, st);
        } else if (S_ISDIR(st.st_mode)) {
            return TreeVisit::kEnter;
        } else {
            QLIB_LOG(LOG_WARNING, "%s:%d [%s] is a FIFO, device or socket; it is not copied",
                     from.PathOf(name).c_str());
            if (how_.othersFail) {
                // No call has failed here, so errno is set by hand to give the stop a reason.
                errno = EINVAL;
                copied = false;
            }
        }
        return copied ? TreeVisit::kNext : TreeVisit::kStop;
    }

    TreeVisit Enter(const Folder &, const char *name, const Folder &source,
                    const std::string &position) override
    {
        Folder copy;
        // The source's own mode has to wait for Leave: a folder of mode 0555 could not be filled
        // by an ordinary user.
        if (!Copy().MakeFolder(name, 0700, &copy)) {
            return TreeVisit::kStop;
        }
        if (how_.record != nullptr) {
            how_.record->Add(position, source.Stat());
        }
        // From here on Copy() is this folder, and the entries visited next are made in it. Leave
        // takes it off again.
        made_.push_back(std::move(copy));
        return TreeVisit::kEnter;
    }

    bool Leave(const Folder &, const char *name, const Folder &source, const std::string &) override
    {
        // Taken off first, so that Copy() is the parent again: with "a" and "b" on the stack,
        // leaving "b" makes "a" the current folder.
        Folder copy = std::move(made_.back());
        made_.pop_back();
        const Folder &to = Copy();
        tree::Step(TreeStep::kChange, to.Path(), name);
        // Done on leaving, because each entry made inside would have changed the folder's
        // modification time again.
        if (!Finish(source.Fd(), copy.Fd(), source.Stat(), how_, copy.Path())) {
            return tree::Refused(to.Path(), name, errno, "change");
        }
        return true;
    }

    TreeVisit Missed(const Folder &folder, const char *name, const std::string &, TreeMiss miss,
                     int err) override
    {
        // Only an entry that vanished before it could be looked at is passed over; any other miss
        // stops the copy.
        if (miss == TreeMiss::kLook && err == ENOENT) {
            QLIB_LOG(LOG_WARNING, "%s:%d [%s] is gone before it was copied",
                     folder.PathOf(name).c_str());
            return TreeVisit::kNext;
        }
        return TreeVisit::kStop;
    }

private:
    // The copy of the folder the walk is in.
    const Folder &Copy() const { return made_.empty() ? top_ : made_.back(); }

    bool File(const Folder &from, const Folder &to, const char *name, const struct stat &st,
              const std::string &position)
    {
        base::UniqueFd in(from.OpenFileAs(name, O_RDONLY, NodeIdOf(st)));
        if (!in.Valid()) {
            return false;
        }
        // Taken from the open descriptor, so the comparison, the copy's attributes and the record
        // all rest on the state just before the bytes were read.
        struct stat before;
        if (fstat(in.Get(), &before) != 0) {
            return tree::Refused(from.Path(), name, errno, "stat");
        }
        // O_EXCL refuses an existing name and returns below, so the removal on failure is meant
        // for a file made here. Mode 0600 keeps others out until Finish.
        base::UniqueFd out(to.OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!out.Valid()) {
            return false;
        }
        struct stat after;
        bool whole = CopyBytes(in.Get(), out.Get()).Done();
        // Saved at once, since closing and removing the partial copy may overwrite errno.
        int err = errno;
        // The bytes may mix old and new content if the source changed meanwhile, so the copy is
        // given up as stale.
        if (whole && (fstat(in.Get(), &after) != 0 || !SameContent(before, after))) {
            whole = false;
            err = ESTALE;
        }
        if (whole && !Finish(in.Get(), out.Get(), before, how_, to.PathOf(name))) {
            whole = false;
            err = errno;
        }
        if (!whole) {
            out.Reset();
            to.RemoveFile(name);
            return tree::Refused(from.Path(), name, err, "copy");
        }
        // Recorded only once the copy is finished, so a failed file never enters the record.
        if (how_.record != nullptr) {
            how_.record->Add(position, before);
        }
        return true;
    }

    bool Link(const Folder &from, const Folder &to, const char *name, const struct stat &st)
    {
        std::string target;
        if (!from.ReadLink(name, &target) || !to.MakeLink(target, name)) {
            return false;
        }
        tree::Step(TreeStep::kChange, to.Path(), name);
        // A link is changed by name, and AT_SYMLINK_NOFOLLOW keeps the owner and times from going
        // to its target.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if ((how_.keepOwner && geteuid() == 0 &&
             fchownat(to.Fd(), name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) ||
            utimensat(to.Fd(), name, times, AT_SYMLINK_NOFOLLOW) != 0) {
            return tree::Refused(to.Path(), name, errno, "change");
        }
        return true;
    }

    // Both references are only borrowed and must outlive the copier.
    const Folder &top_;
    const TreeCopy &how_;
    std::vector<Folder> made_;
};

}  // namespace

bool CopyTree(const Folder &from, const Folder &to, const TreeCopy &how)
{
    TreeCopier copier(to, how);
    if (!WalkTree(from, copier)) {
        return false;
    }
    // The walk's top folder gets no Enter or Leave, so its copy keeps its own owner, mode and
    // attributes; only its sync is left to do here.
    return !how.sync || to.Sync();
}

}  // namespace kest::core
