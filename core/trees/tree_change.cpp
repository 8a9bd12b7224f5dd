// A new owner and modes over a tree, each folder and file changed through its
// own descriptor, links only as links.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tree_steps.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::core {

namespace {

bool ChangeFd(int fd, const TreeChange &change, mode_t mode)
{
    if ((change.uid != static_cast<uid_t>(-1) || change.gid != static_cast<gid_t>(-1)) &&
        fchown(fd, change.uid, change.gid) != 0) {
        return false;
    }
    return mode == 0 || fchmod(fd, mode & 07777) == 0;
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
        if (S_ISLNK(st.st_mode)) {
            tree::Step(TreeStep::kChange, folder.Path(), name);
            if (fchownat(folder.Fd(), name, change_.uid, change_.gid, AT_SYMLINK_NOFOLLOW) != 0) {
                tree::Refused(folder.Path(), name, errno, "chown");
                return TreeVisit::kStop;
            }
            return TreeVisit::kNext;
        }
        if (!S_ISREG(st.st_mode)) {
            return TreeVisit::kNext;
        }
        base::UniqueFd fd(folder.OpenFileAs(name, O_RDONLY, NodeIdOf(st)));
        if (!fd.Valid()) {
            return TreeVisit::kStop;
        }
        tree::Step(TreeStep::kChange, folder.Path(), name);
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
