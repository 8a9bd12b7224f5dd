// The physical walk: each folder entered from its parent's descriptor and
// checked to be the folder its parent listed.

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "qlib_log.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

namespace {

// What the visitor makes of a miss, errno left at err for a walk it ends.
TreeVisit MissedAt(TreeVisitor &visitor, const Folder &folder, const char *name,
                   const std::string &relative, TreeMiss miss, int err)
{
    // The visitor may change errno on its way, hence err is passed in and put back on a stop.
    TreeVisit visit = visitor.Missed(folder, name, relative, miss, err);
    if (visit == TreeVisit::kStop) {
        errno = err;
    }
    return visit;
}

// Handles one folder's names in turn, going down into a subfolder before the next name. False ends
// the whole walk, at every level.
bool WalkBelow(const Folder &folder, const std::vector<std::string> &names,
               const std::string &relative, int depth, TreeVisitor &visitor)
{
    for (const std::string &name : names) {
        const char *entry = name.c_str();
        const std::string position = TreeJoin(relative, entry);
        struct stat st;
        if (!folder.StatChild(entry, &st)) {
            int err = errno;
            // A vanished entry is not logged as refused; the visitor decides what it means.
            if (err != ENOENT) {
                tree::Refused(folder.Path(), entry, err, "stat");
            }
            if (MissedAt(visitor, folder, entry, position, TreeMiss::kLook, err) ==
                TreeVisit::kStop) {
                return false;
            }
            continue;
        }
        TreeVisit visit = visitor.Entry(folder, entry, st, position);
        if (visit == TreeVisit::kStop) {
            return false;
        }
        // Entering applies to folders only: kEnter for a file just moves on.
        if (visit != TreeVisit::kEnter || !S_ISDIR(st.st_mode)) {
            continue;
        }
        Folder child;
        std::vector<std::string> below;
        // Tells the visitor how far the folder got: kEnter until it is open, kRead once only its
        // listing can fail.
        TreeMiss miss = TreeMiss::kEnter;
        // Names right under the root have depth 1, so a folder at depth kTreeDepthMax is still
        // shown to Entry but not opened.
        if (depth >= kTreeDepthMax) {
            tree::TooDeep(folder, entry);
        } else if (folder.OpenFolderAs(entry, NodeIdOf(st), &child)) {
            miss = TreeMiss::kRead;
            if (child.Entries(&below)) {
                // The names were read before this call, so entries the visitor adds here are not
                // walked. Any answer but kEnter or kStop skips the contents and Leave as well.
                visit = visitor.Enter(folder, entry, child, position);
                if (visit == TreeVisit::kStop) {
                    return false;
                }
                // Leave comes after everything below, which lets a remover delete the folder it
                // has just emptied.
                if (visit == TreeVisit::kEnter &&
                    (!WalkBelow(child, below, position, depth + 1, visitor) ||
                     !visitor.Leave(folder, entry, child, position))) {
                    return false;
                }
                continue;
            }
        }
        if (MissedAt(visitor, folder, entry, position, miss, errno) == TreeVisit::kStop) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Only an entry that vanished between listing and stat is passed over; other misses end the walk.
TreeVisit TreeVisitor::Missed(const Folder &folder, const char *name, const std::string &,
                              TreeMiss miss, int err)
{
    if (miss == TreeMiss::kLook && err == ENOENT) {
        QLIB_LOG(LOG_WARNING, "%s:%d [%s] is gone before it was walked",
                 folder.PathOf(name).c_str());
        return TreeVisit::kNext;
    }
    return TreeVisit::kStop;
}

// The root itself gets no Entry or Leave, so a caller that removes it does so afterwards, as
// RemoveSource does.
bool WalkTree(const Folder &root, TreeVisitor &visitor)
{
    std::vector<std::string> names;
    if (!root.Entries(&names)) {
        return MissedAt(visitor, root, "", "", TreeMiss::kRead, errno) != TreeVisit::kStop;
    }
    return WalkBelow(root, names, "", 1, visitor);
}

}  // namespace kest::core
