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

// A fixture whose every test is swept: the hook is in place from the end of
// Base's set-up to the start of its tear-down.
template <class Base>
class WithTreeSweepHook : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        InstallTreeSweepHook();
    }
    void TearDown() override
    {
        RemoveTreeSweepHook();
        Base::TearDown();
    }
};

}  // namespace kest::test

#endif
