// A new owner and modes over a tree, each folder and file changed through its
// own descriptor, links only as links. Every entry changed is the tree's, so
// the change is for it; a file with a second name is not: that name may be
// anyone's file linked in from outside the tree, and stays as it is.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "qlib_log.h"
#include "trust_note.h"
#include "tree_steps.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

bool ChangeFd(int fd, const TreeChange &change, mode_t mode)
{
    NoteUsersOwnFile(fd);
    if ((change.uid != static_cast<uid_t>(-1) || change.gid != static_cast<gid_t>(-1)) &&
        fchown(fd, change.uid, change.gid) != 0) {
        return false;
    }
    return mode == 0 || fchmod(fd, mode & 07777) == 0;
}

bool SecondName(const Folder &folder, const char *name, const struct stat &st)
{
    if (st.st_nlink <= 1) {
        return false;
    }
    QLIB_LOG(LOG_WARNING, "%s:%d [%s] has %u names: its owner and mode are left as they are",
             folder.PathOf(name).c_str(), static_cast<unsigned>(st.st_nlink));
    return true;
}

// The link itself, held (O_PATH) while it is the one the walk saw.
int OpenLink(const Folder &folder, const char *name, const struct stat &st)
{
    tree::Step(TreeStep::kOpen, folder.Path(), name);
    base::UniqueFd fd(openat(folder.Fd(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat held;
    if (!fd.Valid() || fstat(fd.Get(), &held) != 0) {
        tree::Refused(folder.Path(), name, errno, "open");
        return -1;
    }
    if (NodeIdOf(held) != NodeIdOf(st)) {
        tree::Refused(folder.Path(), name, ESTALE, "open");
        return -1;
    }
    return fd.Release();
}

class TreeChanger : public TreeVisitor {
public:
    explicit TreeChanger(const TreeChange &change) : change_(change) {}

    TreeVisit Entry(const Folder &folder, const char *name, const struct stat &st,
                    const std::string &) override
    {
        if (S_ISDIR(st.st_mode)) {
            return TreeVisit::kEnter;
        }
        if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) {
            return TreeVisit::kNext;
        }
        if (SecondName(folder, name, st)) {
            return TreeVisit::kNext;
        }
        base::UniqueFd fd(S_ISLNK(st.st_mode) ? OpenLink(folder, name, st)
                                              : folder.OpenFileAs(name, O_RDONLY, NodeIdOf(st)));
        struct stat held;
        if (!fd.Valid() || fstat(fd.Get(), &held) != 0) {
            return TreeVisit::kStop;
        }
        // Linked again since the walk saw it.
        if (SecondName(folder, name, held)) {
            return TreeVisit::kNext;
        }
        tree::Step(TreeStep::kChange, folder.Path(), name);
        if (S_ISLNK(held.st_mode)) {
            NoteUsersOwnFile(fd.Get());
            if (fchownat(fd.Get(), "", change_.uid, change_.gid, AT_EMPTY_PATH) != 0) {
                tree::Refused(folder.Path(), name, errno, "chown");
                return TreeVisit::kStop;
            }
            return TreeVisit::kNext;
        }
        if (!ChangeFd(fd.Get(), change_, change_.fileMode)) {
            tree::Refused(folder.Path(), name, errno, "change");
            return TreeVisit::kStop;
        }
        return TreeVisit::kNext;
    }

    bool Leave(const Folder &parent, const char *name, const Folder &folder,
               const std::string &) override
    {
        tree::Step(TreeStep::kChange, parent.Path(), name);
        return ChangeFd(folder.Fd(), change_, change_.folderMode) ||
               tree::Refused(parent.Path(), name, errno, "change");
    }

private:
    const TreeChange &change_;
};

}  // namespace

bool ChangeTree(const Folder &root, const TreeChange &change)
{
    TreeChanger changer(change);
    if (!WalkTree(root, changer)) {
        return false;
    }
    if (!change.root) {
        return true;
    }
    tree::Step(TreeStep::kChange, root.Path(), "");
    return ChangeFd(root.Fd(), change, change.folderMode) ||
           tree::Refused(root.Path(), "", errno, "change");
}

}  // namespace kest::core
