// Copying a tree between two folders' descriptors: files through their
// descriptors, links as links, folders made fresh (closed to others until
// their entries are in) and checked to be the ones made.

#include <cerrno>
#include <fcntl.h>
#include <memory>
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
    if (how.keepOwner && geteuid() == 0 && fchown(fd, st.st_uid, st.st_gid) != 0) {
        return false;
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) {
        return false;
    }
    CopyAttributes(source, fd, path);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return futimens(fd, times) == 0 && (!how.sync || SyncDescriptor(fd));
}

class TreeCopier {
public:
    explicit TreeCopier(const TreeCopy &how) : how_(how) {}

    bool Entries(const Folder &from, const Folder &to, const std::string &relative, int depth)
    {
        std::vector<std::string> names;
        if (!from.Entries(&names)) {
            return false;
        }
        for (const std::string &name : names) {
            if (!Entry(from, to, name.c_str(), TreeJoin(relative, name.c_str()), depth)) {
                return false;
            }
        }
        return true;
    }

private:
    bool Entry(const Folder &from, const Folder &to, const char *name, const std::string &position,
               int depth)
    {
        struct stat st;
        if (!from.StatChild(name, &st)) {
            if (errno == ENOENT) {
                QLIB_LOG(LOG_WARNING, "%s:%d [%s] is gone before it was copied",
                         from.PathOf(name).c_str());
                return true;
            }
            return tree::Refused(from.Path(), name, errno, "stat");
        }
        if (how_.take && !how_.take(position, st)) {
            return true;
        }
        if (S_ISREG(st.st_mode)) {
            return File(from, to, name, st, position);
        }
        if (S_ISLNK(st.st_mode)) {
            return Link(from, to, name, st);
        }
        if (S_ISDIR(st.st_mode)) {
            return Subfolder(from, to, name, st, position, depth);
        }
        QLIB_LOG(LOG_WARNING, "%s:%d [%s] is a FIFO, device or socket; it is not copied",
                 from.PathOf(name).c_str());
        if (how_.othersFail) {
            errno = EINVAL;
            return false;
        }
        return true;
    }

    bool File(const Folder &from, const Folder &to, const char *name, const struct stat &st,
              const std::string &position)
    {
        base::UniqueFd in(from.OpenFileAs(name, O_RDONLY, NodeIdOf(st)));
        if (!in.Valid()) {
            return false;
        }
        struct stat before;
        if (fstat(in.Get(), &before) != 0) {
            return tree::Refused(from.Path(), name, errno, "stat");
        }
        base::UniqueFd out(to.OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (!out.Valid()) {
            return false;
        }
        struct stat after;
        bool whole = CopyBytes(in.Get(), out.Get()).Done();
        int err = errno;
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
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if ((how_.keepOwner && geteuid() == 0 &&
             fchownat(to.Fd(), name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0) ||
            utimensat(to.Fd(), name, times, AT_SYMLINK_NOFOLLOW) != 0) {
            return tree::Refused(to.Path(), name, errno, "change");
        }
        return true;
    }

    bool Subfolder(const Folder &from, const Folder &to, const char *name, const struct stat &st,
                   const std::string &position, int depth)
    {
        if (depth >= kTreeDepthMax) {
            return tree::TooDeep(from, name);
        }
        Folder source;
        Folder copy;
        if (!from.OpenFolderAs(name, NodeIdOf(st), &source) || !to.MakeFolder(name, 0700, &copy)) {
            return false;
        }
        if (how_.record != nullptr) {
            how_.record->Add(position, source.Stat());
        }
        if (!Entries(source, copy, position, depth + 1)) {
            return false;
        }
        tree::Step(TreeStep::kChange, to.Path(), name);
        if (!Finish(source.Fd(), copy.Fd(), source.Stat(), how_, copy.Path())) {
            return tree::Refused(to.Path(), name, errno, "change");
        }
        return true;
    }

    const TreeCopy &how_;
};

}  // namespace

bool CopyTree(const Folder &from, const Folder &to, const TreeCopy &how)
{
    TreeCopier copier(how);
    if (!copier.Entries(from, to, "", 1)) {
        return false;
    }
    return !how.sync || to.Sync();
}

}  // namespace kest::core
