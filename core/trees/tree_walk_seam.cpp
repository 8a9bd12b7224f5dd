/*
 * Defines the step hook, null at start, so tree::Step skips it.
 */
#include "tree_walk_seam.h"

namespace kest::core {

void (*treeStepHook)(const TreeStepAt &at) = nullptr;

}  // namespace kest::core
