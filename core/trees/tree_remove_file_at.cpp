// Removing the one file at a path, reached from "/" as the walker reaches one.

#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "tree_path.h"
#include "tree_steps.h"
#include "tree_walk.h"

namespace kest::core {

bool RemoveFileAt(const std::string &path)
{
    Folder parent;
    std::string name;
    struct stat st;
    if (!OpenTreeParent(path, &parent, &name) || !parent.StatChild(name.c_str(), &st)) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    if (S_ISDIR(st.st_mode)) {
        return tree::Refused(parent.Path(), name.c_str(), EISDIR, "remove");
    }
    return parent.RemoveFileAs(name.c_str(), NodeIdOf(st)) || errno == ENOENT;
}

}  // namespace kest::core
