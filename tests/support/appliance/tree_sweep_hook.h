#ifndef KEST_TESTS_TREE_SWEEP_HOOK_H
#define KEST_TESTS_TREE_SWEEP_HOOK_H

// The walker's steps as the sweep's steps (tree_sweep.h), for the test
// programs that link the core library.

#include "support/appliance/tree_sweep.h"
#include "tree_walk_seam.h"

namespace kest::test {

inline void InstallTreeSweepHook()
{
    kest::core::treeStepHook = [](const kest::core::TreeStepAt &) { TreeSweepStep(); };
}

inline void RemoveTreeSweepHook()
{
    kest::core::treeStepHook = nullptr;
}

}  // namespace kest::test

#endif
