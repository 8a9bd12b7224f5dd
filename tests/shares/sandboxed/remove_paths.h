#ifndef KEST_TESTS_REMOVE_PATHS_H
#define KEST_TESTS_REMOVE_PATHS_H

// Clearing what a case left on a volume, without a shell between the
// test and the names.

#include <string>
#include <vector>

namespace kest::test {

// Removes each path, and whatever a path with "*" in it names as a glob,
// whole (as rm -rf would). False when anything could not be removed.
bool RemovePaths(const std::vector<std::string> &paths);

}  // namespace kest::test

#endif
