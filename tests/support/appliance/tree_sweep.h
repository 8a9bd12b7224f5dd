#ifndef KEST_TESTS_TREE_SWEEP_H
#define KEST_TESTS_TREE_SWEEP_H

// The sweep of an operation on trees a user owns: counted step by step in a
// first run, then run again for every step k and every folder of the user's,
// with that folder swapped, just before step k, for a link to a folder of
// root's and to another user's private folder, as the user could do at that
// moment. After each run: nothing outside the operation's trees was created,
// changed or removed, nothing of the linked folders was read into the trees,
// the user's data is whole at the source or the target, and the call came
// back (a hang fails the test program by its alarm).
//
// The steps are the walker's: a test installs InstallTreeSweepHook()
// (tree_sweep_hook.h); anything else an operation does can call
// TreeSweepStep() before it too.

#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kest::test {

// The user whose trees are swept and the other user whose folder is a target.
constexpr uid_t kTreeUser = 1025;
constexpr uid_t kOtherTreeUser = 1026;
// The folders links are pointed at: root's own (0755, root's files) and the
// other user's private one (0700, 0600 files), both laid by the sweep. What
// their files hold never belongs in a tree.
constexpr const char *kSweepRootFolder = "/etc/kest-sweep-canary";
constexpr const char *kSweepOtherFolder = "/var/kest-sweep-other";
constexpr const char *kSweepCanaryText = "SWEEP CANARY, NOT THE USER'S";

// A tree of the user's: folders (relative, parents first) and files
// (relative path to content).
struct UserTree {
    std::vector<std::string> folders;
    std::map<std::string, std::string> files;
};
// Three files in three folders: "a.txt", "d/b.txt", "d/e/c.txt".
const UserTree &SmallUserTree();
// Lays the tree at root (root made too, and every folder and file the
// user's: folders 0755, files 0644).
void LayUserTree(const std::string &root, const UserTree &tree, uid_t owner = kTreeUser);

// One operation of the sweep.
struct SweepRow {
    const char *name;
    // Lays the operation's trees, fresh (the sweep has removed them).
    std::function<void()> lay;
    // The operation; its return value is only logged, any ending may be right.
    std::function<int()> run;
    // Every root the operation works in: removed before each lay, searched for
    // what was read into them.
    std::vector<std::string> trees;
    // The folders that are the user's (absolute), at the source and at the
    // target (where the operation makes them the user's): each is swapped at
    // every step at which it stands. In these and in trees a "*" stands for
    // what the operation puts in a name it makes ("@tmp/share.*"): the path
    // is every one it matches at that moment (the first, for a swap).
    std::vector<std::string> userFolders;
    // The user's data, whole afterwards below one of these roots (or where the
    // user moved it aside).
    UserTree data;
    std::vector<std::string> dataRoots;
};

// Runs the sweep of the row: a failure is a gtest failure naming the folder,
// the step and the target.
void RunTreeSweep(const SweepRow &row);

// The number of runs the last RunTreeSweep made (the first one included).
unsigned TreeSweepRuns();

// Called before each step of an operation (the hook does).
void TreeSweepStep();

}  // namespace kest::test

#endif
