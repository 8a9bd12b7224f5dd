#ifndef KEST_CORE_TREE_WALK_SEAM_H
#define KEST_CORE_TREE_WALK_SEAM_H

// The walker calls this before each call it makes on an entry of a folder it
// holds (open, stat, make, remove, rename, link, read of the folder), so that
// a test can count an operation's steps and act before any one of them, as
// another user writing the tree at that moment would. Null outside tests.

#include <string>

namespace kest::core {

enum class TreeStep {
    kOpen,    // openat of a child, a root opened by path
    kStat,    // fstatat of a child
    kMake,    // mkdirat, a file created, symlinkat
    kRemove,  // unlinkat
    kRename,  // renameat2
    kRead,    // the folder's entries, a link's target
    kChange,  // owner, mode, times of a child opened for them
};

struct TreeStepAt {
    TreeStep step;
    const std::string &folder;  // the folder's path (the root's own for kOpen of a root)
    const char *name;           // the child's name ("" for the folder itself)
};

extern void (*treeStepHook)(const TreeStepAt &at);

}  // namespace kest::core

#endif
