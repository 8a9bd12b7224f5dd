// Removing a tree depth first, each folder opened from its parent's
// descriptor and checked to be the one listed before it is emptied.

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

namespace {

class TreeRemover : public TreeVisitor {
public:
    TreeVisit Entry(const Folder &folder, const char *name, const struct stat &st,
                    const std::string &) override
    {
        if (S_ISDIR(st.st_mode)) {
            return TreeVisit::kEnter;
        }
        return folder.RemoveFile(name) || errno == ENOENT ? TreeVisit::kNext : TreeVisit::kStop;
    }

    bool Leave(const Folder &parent, const char *name, const Folder &folder,
               const std::string &) override
    {
        return RemoveEmptied(parent, name, folder);
    }

    static bool RemoveEmptied(const Folder &parent, const char *name, const Folder &folder)
    {
        if (parent.RemoveEmptyFolder(name, folder.Id())) {
            return true;
        }
        // Written again while it was emptied: what is new stays.
        if (errno == ENOTEMPTY || errno == EEXIST) {
            tree::Refused(parent.Path(), name, errno, "remove");
        }
        return false;
    }
};

}  // namespace

bool RemoveTree(const Folder &parent, const char *name, const NodeId *expected)
{
    struct stat st;
    if (!parent.StatChild(name, &st)) {
        return errno == ENOENT || tree::Refused(parent.Path(), name, errno, "stat");
    }
    if (expected != nullptr && NodeIdOf(st) != *expected) {
        return tree::Refused(parent.Path(), name, ESTALE, "remove");
    }
    if (!S_ISDIR(st.st_mode)) {
        return parent.RemoveFile(name);
    }
    Folder top;
    TreeRemover remover;
    return parent.OpenFolderAs(name, NodeIdOf(st), &top) && WalkTree(top, remover) &&
           TreeRemover::RemoveEmptied(parent, name, top);
}

bool RemoveEntries(const Folder &folder)
{
    TreeRemover remover;
    return WalkTree(folder, remover);
}

}  // namespace kest::core
