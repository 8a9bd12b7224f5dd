#ifndef KEST_TESTS_CHILD_RUN_H
#define KEST_TESTS_CHILD_RUN_H

// Runs a piece of a test in a forked child, for what a process keeps for its
// whole life (a cached answer): the child starts with the parent's state and
// leaves the parent's alone.

#include <functional>
#include <string>

namespace kest::test {

// The text the body returns in the child; throws when the child does not end
// normally.
std::string RunInChild(const std::function<std::string()> &body);

}  // namespace kest::test

#endif
