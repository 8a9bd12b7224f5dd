#ifndef KEST_TESTS_FILE_TREE_H
#define KEST_TESTS_FILE_TREE_H

// A file tree as a test compares it: every entry's kind, mode and content
// (a file's bytes, a link's target), by path.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kest::test {

struct TreeEntry {
    enum Kind { kFile, kDirectory, kLink, kOther };
    Kind kind = kOther;
    unsigned mode = 0;    // permission bits (07777); 0 for links
    std::string content;  // a file's bytes or a link's target
};

using FileTree = std::map<std::string, TreeEntry>;

// The entries below root (root itself not included; links are not
// followed), keyed by their path with root replaced by `as` ("" keeps the
// path as it is). A path for which skip is true is left out with all that
// lies below it.
FileTree ReadFileTree(const std::string &root, const std::string &as = "",
                      const std::function<bool(const std::string &path)> &skip = nullptr);

// The same without reading anything: an entry's content stands for what any
// change of it changes (its inode, and a file's or link's size and change
// time; a folder changes by its entries). For a tree compared after every
// step of a long sweep.
FileTree ReadTreeChanges(const std::string &root,
                         const std::function<bool(const std::string &path)> &skip = nullptr);

// What differs, a readable line per entry; empty when the trees are equal.
std::vector<std::string> CompareFileTrees(const FileTree &expected, const FileTree &actual);

}  // namespace kest::test

#endif
