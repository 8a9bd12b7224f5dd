// Removing the tree at a path, reached from "/" as the walker reaches one.

#include <cerrno>
#include <string>

#include "tree_path.h"
#include "tree_walk.h"

namespace kest::core {

bool RemoveTreeAt(const std::string &path)
{
    Folder parent;
    std::string name;
    if (!OpenTreeParent(path, &parent, &name)) {
        // Nothing can stand at a path whose folder is missing or no folder.
        return errno == ENOENT || errno == ENOTDIR;
    }
    return RemoveTree(parent, name.c_str());
}

}  // namespace kest::core
