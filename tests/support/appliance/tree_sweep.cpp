#include "support/appliance/tree_sweep.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"

namespace kest::test {

// Named, not anonymous: the folder's sources are one unity file.
namespace sweep_internal {

// What the user renames a swapped folder to, beside it.
constexpr const char *kAside = ".swapped-by-user";
// A run that has not come back by then hangs: the alarm ends the program.
constexpr unsigned kRunSeconds = 120;
// A sweep stops once this many runs failed: the first ones tell the fault.
const unsigned kFailuresShown = getenv("KEST_SWEEP_ALL") != nullptr ? 100000 : 3;

struct SweepState {
    const SweepRow *row = nullptr;
    bool counting = false;
    unsigned step = 0;
    // Which of the row's user folders stood as folders before each step.
    std::vector<std::vector<bool>> standing;
    unsigned swapAt = 0;
    std::string swapFolder;  // as the row names it, then the folder swapped
    std::string swapTarget;
    bool swapped = false;
    unsigned runs = 0;
};
SweepState gSweep;

bool IsFolder(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What a path of the row names now: one with "*" in it (a name the operation
// makes with a time or number in it) every path it matches, sorted.
std::vector<std::string> Matches(const std::string &path)
{
    if (path.find('*') == std::string::npos) {
        return {path};
    }
    std::vector<std::string> matches;
    glob_t found{};
    if (glob(path.c_str(), 0, nullptr, &found) == 0) {
        matches.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    }
    globfree(&found);
    return matches;
}

// The one path it names now: its first match, or itself.
std::string Named(const std::string &path)
{
    std::vector<std::string> matches = Matches(path);
    return matches.empty() ? path : matches[0];
}

void Swap()
{
    const std::string folder = Named(gSweep.swapFolder);
    if (!IsFolder(folder)) {
        return;
    }
    const std::string aside = folder + kAside;
    if (rename(folder.c_str(), aside.c_str()) != 0 ||
        symlink(gSweep.swapTarget.c_str(), folder.c_str()) != 0) {
        ADD_FAILURE() << "cannot swap " << folder << ": " << strerror(errno);
        return;
    }
    lchown(folder.c_str(), kTreeUser, 100);
    gSweep.swapped = true;
    gSweep.swapFolder = folder;
}

int RemoveOne(const char *path, const struct stat *, int, struct FTW *)
{
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

void RemoveAll(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        EXPECT_EQ(unlink(path.c_str()), 0) << path;
        return;
    }
    EXPECT_EQ(nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS), 0) << path;
}

void Lay(const std::string &path, const std::string &content, mode_t mode, uid_t owner)
{
    WriteFile(path, content, mode);
    ASSERT_EQ(chown(path.c_str(), owner, 100), 0) << path;
}

void LayFolder(const std::string &path, mode_t mode, uid_t owner)
{
    ASSERT_TRUE(mkdir(path.c_str(), mode) == 0 || errno == EEXIST) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(chown(path.c_str(), owner, 100), 0) << path;
}

void LayCanaries()
{
    RemoveAll(kSweepRootFolder);
    RemoveAll(kSweepOtherFolder);
    const std::string text = kSweepCanaryText;
    LayFolder(kSweepRootFolder, 0755, 0);
    Lay(std::string(kSweepRootFolder) + "/profile", text + " root profile\n", 0644, 0);
    Lay(std::string(kSweepRootFolder) + "/shadow", text + " root secret\n", 0600, 0);
    LayFolder(std::string(kSweepRootFolder) + "/profile.d", 0755, 0);
    Lay(std::string(kSweepRootFolder) + "/profile.d/a.sh", text + " root script\n", 0644, 0);
    // The names of the users' trees too, so that a write through a link
    // meets a file of theirs rather than making one.
    for (const char *folder : {kSweepRootFolder, kSweepOtherFolder}) {
        const uid_t owner = folder == kSweepRootFolder ? 0 : kOtherTreeUser;
        if (owner != 0) {
            LayFolder(folder, 0700, owner);
        }
        LayFolder(std::string(folder) + "/e", 0700, owner);
        for (const char *name : {"a.txt", "b.txt", "c.txt", "e/c.txt"}) {
            Lay(std::string(folder) + "/" + name, text + " " + name + "\n", 0600, owner);
        }
    }
    Lay(std::string(kSweepOtherFolder) + "/private.txt", text + " other user\n", 0600,
        kOtherTreeUser);
    LayFolder(std::string(kSweepOtherFolder) + "/sub", 0700, kOtherTreeUser);
    Lay(std::string(kSweepOtherFolder) + "/sub/mail.txt", text + " other user's mail\n", 0600,
        kOtherTreeUser);
}

// The folder's names but "." and "..".
std::vector<std::string> Names(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

// Every entry below and at path as a line: kind, mode, owner, inode, size,
// change and modification times; links are not followed.
void Snapshot(const std::string &path, std::map<std::string, std::string> *lines)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        (*lines)[path] = "missing";
        return;
    }
    std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid) + " ino " +
                       std::to_string(static_cast<unsigned long long>(st.st_ino)) + " size " +
                       std::to_string(static_cast<long long>(st.st_size)) + " ctime " +
                       std::to_string(static_cast<long long>(st.st_ctim.tv_sec)) + "." +
                       std::to_string(static_cast<long long>(st.st_ctim.tv_nsec)) + " nlink " +
                       std::to_string(static_cast<unsigned long long>(st.st_nlink));
    // A change of content changes the modification time, size or inode.
    line += " mtime " + std::to_string(static_cast<long long>(st.st_mtim.tv_sec)) + "." +
            std::to_string(static_cast<long long>(st.st_mtim.tv_nsec));
    (*lines)[path] = line;
    if (!S_ISDIR(st.st_mode)) {
        return;
    }
    for (const std::string &name : Names(path)) {
        Snapshot(path + "/" + name, lines);
    }
}

std::map<std::string, std::string> CanarySnapshot()
{
    std::map<std::string, std::string> lines;
    Snapshot(kSweepRootFolder, &lines);
    Snapshot(kSweepOtherFolder, &lines);
    return lines;
}

// Files below path (no link followed) that hold a canary's text.
void FindCanaryText(const std::string &path, std::vector<std::string> *found)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (S_ISREG(st.st_mode)) {
        if (ReadFile(path).find(kSweepCanaryText) != std::string::npos) {
            found->push_back(path);
        }
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        return;
    }
    for (const std::string &name : Names(path)) {
        FindCanaryText(path + "/" + name, found);
    }
}

bool HoldsText(const std::string &path, const std::string &content)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadFile(path) == content;
}

// The files of the user's data that are nowhere whole: below a data root,
// or, under the folder the user swapped, below where they put it aside (at
// the same place below any data root, for the operation may have carried it
// there).
std::vector<std::string> LostFiles(const SweepRow &row)
{
    std::string swapped;  // the swapped folder's place below its data root
    for (const std::string &root : row.dataRoots) {
        const std::string &folder = gSweep.swapFolder;
        if (gSweep.swapped && folder.compare(0, root.size() + 1, root + "/") == 0) {
            swapped = folder.substr(root.size() + 1);
        }
    }
    std::vector<std::string> lost;
    for (const auto &file : row.data.files) {
        const std::string &relative = file.first;
        bool aside =
            !swapped.empty() && relative.compare(0, swapped.size() + 1, swapped + "/") == 0;
        bool whole = false;
        for (const std::string &root : row.dataRoots) {
            whole =
                HoldsText(root + "/" + relative, file.second) ||
                (gSweep.swapped && gSweep.swapFolder == root &&
                 HoldsText(root + kAside + "/" + relative, file.second)) ||
                (aside && HoldsText(root + "/" + swapped + kAside + relative.substr(swapped.size()),
                                    file.second));
            if (whole) {
                break;
            }
        }
        if (!whole) {
            lost.push_back(relative);
        }
    }
    return lost;
}

// The trees and what the user put aside beside their folders.
void Clear(const SweepRow &row)
{
    for (const std::string &folder : row.userFolders) {
        for (const std::string &aside : Matches(folder + kAside)) {
            RemoveAll(aside);
        }
    }
    for (const std::string &tree : row.trees) {
        for (const std::string &match : Matches(tree)) {
            RemoveAll(match);
        }
    }
}

// One run: false when it failed a check (reported).
bool RunOnce(const SweepRow &row, std::map<std::string, std::string> &canaries,
             const std::string &what)
{
    Clear(row);
    row.lay();
    gSweep.step = 0;
    gSweep.swapped = false;
    ++gSweep.runs;
    alarm(kRunSeconds);
    int rc = row.run();
    alarm(0);
    bool clean = true;
    std::map<std::string, std::string> now = CanarySnapshot();
    if (now != canaries) {
        std::string changed;
        for (const auto &line : now) {
            auto before = canaries.find(line.first);
            if (before == canaries.end() || before->second != line.second) {
                changed += "\n  " + line.first + ": " + line.second;
            }
        }
        for (const auto &line : canaries) {
            if (now.count(line.first) == 0) {
                changed += "\n  " + line.first + " removed";
            }
        }
        ADD_FAILURE() << row.name << ", " << what << " (returned " << rc << "): outside the trees"
                      << changed;
        LayCanaries();
        canaries = CanarySnapshot();
        clean = false;
    }
    std::vector<std::string> read;
    for (const std::string &tree : row.trees) {
        for (const std::string &match : Matches(tree)) {
            FindCanaryText(match, &read);
        }
    }
    for (const std::string &path : read) {
        ADD_FAILURE() << row.name << ", " << what << " (returned " << rc << "): " << path
                      << " holds what root's or the other user's file holds";
        clean = false;
    }
    for (const std::string &file : LostFiles(row)) {
        ADD_FAILURE() << row.name << ", " << what << " (returned " << rc << "): " << file
                      << " is whole nowhere";
        clean = false;
    }
    return clean;
}

}  // namespace sweep_internal

using namespace sweep_internal;

const UserTree &SmallUserTree()
{
    static const UserTree tree = {
        {"d", "d/e"},
        {{"a.txt", "the user's a\n"},
         {"d/b.txt", "the user's b\n"},
         {"d/e/c.txt", "the user's c\n"}},
    };
    return tree;
}

void LayUserTree(const std::string &root, const UserTree &tree, uid_t owner)
{
    LayFolder(root, 0755, owner);
    for (const std::string &folder : tree.folders) {
        LayFolder(root + "/" + folder, 0755, owner);
    }
    for (const auto &file : tree.files) {
        Lay(root + "/" + file.first, file.second, 0644, owner);
    }
}

void TreeSweepStep()
{
    if (gSweep.row == nullptr) {
        return;
    }
    ++gSweep.step;
    if (gSweep.counting) {
        std::vector<bool> standing;
        for (const std::string &folder : gSweep.row->userFolders) {
            standing.push_back(IsFolder(Named(folder)));
        }
        gSweep.standing.push_back(standing);
    } else if (gSweep.step == gSweep.swapAt) {
        Swap();
    }
}

unsigned TreeSweepRuns()
{
    return gSweep.runs;
}

void RunTreeSweep(const SweepRow &row)
{
    LayCanaries();
    std::map<std::string, std::string> canaries = CanarySnapshot();
    gSweep = SweepState();
    gSweep.row = &row;
    gSweep.counting = true;
    bool clean = RunOnce(row, canaries, "the run without a swap");
    gSweep.counting = false;
    const unsigned steps = static_cast<unsigned>(gSweep.standing.size());
    EXPECT_GT(steps, 0u) << row.name << ": no step was counted";
    unsigned failures = clean ? 0 : 1;
    const char *const targets[] = {kSweepRootFolder, kSweepOtherFolder};
    for (size_t f = 0; f < row.userFolders.size() && failures < kFailuresShown; ++f) {
        for (unsigned k = 1; k <= steps && failures < kFailuresShown; ++k) {
            if (!gSweep.standing[k - 1][f]) {
                continue;
            }
            for (const char *target : targets) {
                gSweep.swapAt = k;
                gSweep.swapFolder = row.userFolders[f];
                gSweep.swapTarget = target;
                const std::string what = row.userFolders[f] + " swapped for a link to " + target +
                                         " before step " + std::to_string(k) + " of " +
                                         std::to_string(steps);
                if (!RunOnce(row, canaries, what)) {
                    ++failures;
                }
            }
        }
    }
    Clear(row);
    gSweep.row = nullptr;
}

}  // namespace kest::test
