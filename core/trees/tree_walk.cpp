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

bool WalkBelow(const Folder &folder, const std::string &relative, int depth, TreeVisitor &visitor)
{
    std::vector<std::string> names;
    if (!folder.Entries(&names)) {
        return false;
    }
    for (const std::string &name : names) {
        struct stat st;
        if (!folder.StatChild(name.c_str(), &st)) {
            if (errno == ENOENT) {
                QLIB_LOG(LOG_WARNING, "%s:%d [%s] is gone before it was walked",
                         folder.PathOf(name.c_str()).c_str());
                continue;
            }
            return tree::Refused(folder.Path(), name.c_str(), errno, "stat");
        }
        const std::string position = TreeJoin(relative, name.c_str());
        TreeVisit visit = visitor.Entry(folder, name.c_str(), st, position);
        if (visit == TreeVisit::kStop) {
            return false;
        }
        if (visit != TreeVisit::kEnter || !S_ISDIR(st.st_mode)) {
            continue;
        }
        if (depth >= kTreeDepthMax) {
            return tree::TooDeep(folder, name.c_str());
        }
        Folder child;
        if (!folder.OpenFolderAs(name.c_str(), NodeIdOf(st), &child) ||
            !WalkBelow(child, position, depth + 1, visitor) ||
            !visitor.Leave(folder, name.c_str(), child, position)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool WalkTree(const Folder &root, TreeVisitor &visitor)
{
    return WalkBelow(root, "", 1, visitor);
}

}  // namespace kest::core
