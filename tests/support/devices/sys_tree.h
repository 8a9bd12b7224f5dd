#ifndef KEST_TESTS_SYS_TREE_H
#define KEST_TESTS_SYS_TREE_H

// Fixture trees under the sandbox's /sys, which is a plain writable folder
// there: attribute files with the text the kernel would show, directories and
// the links the kernel makes between them (/sys/class/... to /sys/devices/...).
// Every path must lie under /sys; the helpers refuse to run outside the
// sandbox.

#include <string>
#include <vector>

namespace kest::test {

// An attribute file (and its directories) holding exactly `text`.
void SysAttributeWrite(const std::string &path, const std::string &text);
// A directory (and its parents).
void SysDirMake(const std::string &path);
// A symbolic link at `path` to `target` (relative or absolute), replacing
// what was there.
void SysLinkMake(const std::string &path, const std::string &target);
// Removes a file, link or whole tree; nothing when it does not exist.
void SysRemove(const std::string &path);

}  // namespace kest::test

#endif
