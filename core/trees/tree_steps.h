#ifndef KEST_CORE_TREE_STEPS_H
#define KEST_CORE_TREE_STEPS_H

// What the walker's sources share: the test seam's call before each step and
// the log line of a refusal.

#include <string>

#include "tree_walk.h"
#include "tree_walk_seam.h"

namespace kest::core::tree {

inline void Step(TreeStep step, const std::string &folder, const char *name)
{
    if (treeStepHook != nullptr) {
        treeStepHook(TreeStepAt{step, folder, name});
    }
}

// Logs why the child (or the folder itself, name "") is refused or failed
// and leaves errno at err. False, for the caller to return.
bool Refused(const std::string &folder, const char *name, int err, const char *doing);

// OpenNoLinks one component at a time, each opened no-follow from the
// folder before: where the kernel cannot refuse the links itself.
int OpenNoLinksWalking(const std::string &path, int flags);

// EMLINK, logged, for a folder below kTreeDepthMax.
bool TooDeep(const Folder &folder, const char *name);

}  // namespace kest::core::tree

#endif
