#ifndef KEST_CORE_TREE_PRIVATE_H
#define KEST_CORE_TREE_PRIVATE_H

// A folder of root's alone for a program that names its files by their text
// path, as a database program does: it turns even a held "/proc/self/fd/N"
// (tree_path.h's HeldPath) back into the folder's path and opens by that, so
// a path below a folder others can write would be theirs to turn elsewhere
// meanwhile. The folder is fresh (mode 0700) in root's own work folder in
// /tmp (shared_names.h): no component of its path is anyone else's to change.
// What the program made there is copied to its place by descriptor
// (CopyFileAt), and the folder goes, with everything in it, with the object.

#include <string>

#include "tree_walk.h"

namespace kest::core {

class PrivateWorkFolder {
public:
    PrivateWorkFolder() = default;
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder &) = delete;
    PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;

    // False with errno (logged) when no such folder can be made.
    bool Make();
    const Folder &Dir() const { return work_; }
    // Its path, and that of a name in it, for the program.
    std::string PathOf(const char *name) const;

private:
    Folder parent_;
    Folder work_;
    std::string name_;
};

}  // namespace kest::core

#endif
