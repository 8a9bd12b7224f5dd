// The walker: refusals of what is no folder or file of the tree, checks of
// what is entered again, copies, removals and owner changes that never
// follow a link, and the sweep of each over a user's tree.

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/appliance/tree_sweep.h"
#include "support/appliance/tree_sweep_hook.h"
#include "support/harness/file_tree.h"
#include "support/harness/syslog_capture.h"
#include "trees/tree_steps.h"
#include "tree_walk.h"
#include "tree_walk_seam.h"
#include "unique_fd.h"

using kest::core::Folder;
using kest::core::NodeId;
using kest::core::NodeIdOf;
using kest::core::TreeStep;
using kest::core::TreeStepAt;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// SetUp makes this folder and TearDown leaves it, and making it fails if it exists, so each test
// has to start without it.
constexpr const char *kTop = "/srv/walk";

// The umask applies to the mode. The modes used here, such as 0750 and 0701, hold no bit that a
// umask of 022 would take away.
void MakeFolder(const std::string &path, mode_t mode = 0755)
{
    ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path << ": " << strerror(errno);
}

// What a hook does before one step: the step's folder and name, and the act.
struct StepAct {
    TreeStep step;
    std::string path;  // the child's path (folder + "/" + name)
    std::function<void()> act;
    // Set when the act has run. It keeps the act to one run, and Before reads it afterwards to see
    // that the step was reached.
    bool done = false;
};
// The hooks capture nothing and find their act through this pointer. It points to a StepAct on the
// stack of whoever set it, so it must be null again before that frame ends.
StepAct *gAct;

void ActBeforeStep(const TreeStepAt &at)
{
    if (gAct == nullptr || gAct->done || at.step != gAct->step) {
        return;
    }
    // A step on a root has an empty name and is known by the folder alone. Otherwise
    // "/srv/walk/from" and "d" make "/srv/walk/from/d", the form in which the tests give their
    // paths.
    std::string path = at.name[0] == '\0' ? at.folder : at.folder + "/" + at.name;
    if (path == gAct->path) {
        // Marked before the act runs, so that a step reached from within the act could not start
        // it a second time.
        gAct->done = true;
        gAct->act();
    }
}

// Fixture that puts ActBeforeStep into the walker's hook. Outside Before the hook finds no act and
// does nothing, so tests without a swap run undisturbed.
class TreeWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mkdir("/srv", 0755) == 0 || errno == EEXIST);
        MakeFolder(kTop);
        kest::core::treeStepHook = ActBeforeStep;
    }
    void TearDown() override
    {
        kest::core::treeStepHook = nullptr;
        // An assertion may have ended a test while the pointer still led to a dead stack frame, so
        // it is cleared here as well.
        gAct = nullptr;
    }

    // Runs f with act done once before the step on path.
    void Before(TreeStep step, const std::string &path, const std::function<void()> &act,
                const std::function<void()> &f)
    {
        // done is not given and so starts as false. The StepAct lives as long as this call, which
        // covers the whole run of f.
        StepAct stepAct{step, path, act};
        gAct = &stepAct;
        f();
        gAct = nullptr;
        // Without this check a mistyped path, or a step the walker no longer takes, would let a
        // swap test pass although nothing was ever swapped.
        EXPECT_TRUE(stepAct.done) << "no such step on " << path;
    }

    // Returns a value, so it can't use ASSERT. If the open fails, the test is marked as failed and
    // the caller goes on with a folder that is not open.
    Folder Root(const std::string &path = kTop)
    {
        Folder root;
        EXPECT_TRUE(root.OpenRoot(path)) << path << ": " << strerror(errno);
        return root;
    }
};

// A canary folder of root's that no walk may touch through a link.
void LayCanary()
{
    MakeFolder("/etc/walk-canary", 0700);
    WriteFile("/etc/walk-canary/secret", "root's own\n", 0600);
}

// Laid with one file, so a size of 1 means nothing was added. The content of that file has to be
// compared apart from that.
kest::test::FileTree Canary()
{
    return kest::test::ReadFileTree("/etc/walk-canary");
}

}  // namespace

TEST_F(TreeWalk, WhatIsNoFolderOrFileOfTheTreeIsRefusedAndLogged)
{
    LayCanary();
    MakeFolder(std::string(kTop) + "/sub");
    WriteFile(std::string(kTop) + "/file", "f");
    ASSERT_EQ(symlink("/etc/walk-canary", (std::string(kTop) + "/link").c_str()), 0);
    ASSERT_EQ(symlink("/etc/walk-canary/secret", (std::string(kTop) + "/filelink").c_str()), 0);
    ASSERT_EQ(mkfifo((std::string(kTop) + "/fifo").c_str(), 0666), 0);
    // Making a device node can be refused even to root, in a container for one. The case that
    // needs it is then skipped instead of failing.
    bool device = mknod((std::string(kTop) + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // A name on Linux may have 255 bytes; this one has 256, the shortest that is too long.
    const std::string tooLong(256, 'n');
    const Folder root = Root();
    struct Case {
        const char *name;
        bool folder;
        int err;
        const char *logged;  // "" for a bad name, which is the caller's to log
    };
    // The same entry stands as a folder and as a file where each way of opening has its own
    // refusal. A plain open of a FIFO for reading would wait for a writer, so the fifo rows also
    // show that the call comes back.
    const Case cases[] = {
        {"link", true, ELOOP, "is a link, which is not followed (open)"},
        {"link", false, ELOOP, "is a link, which is not followed (open)"},
        {"filelink", false, ELOOP, "is a link, which is not followed (open)"},
        {"file", true, ENOTDIR, "is not a folder (open)"},
        {"fifo", false, EINVAL, "is not a regular file (open)"},
        {"fifo", true, ENOTDIR, "is not a folder (open)"},
        {"null", false, EINVAL, "is not a regular file (open)"},
        {"sub", false, EISDIR, "failed (open)"},
        {"gone", true, ENOENT, "is gone (open)"},
        {"gone", false, ENOENT, "is gone (open)"},
        {"..", true, ENAMETOOLONG, "is not a name a file may have (name)"},
        {"sub/..", false, ENAMETOOLONG, "is not a name a file may have (name)"},
        {"", true, ENAMETOOLONG, "is not a name a file may have (name)"},
        {tooLong.c_str(), false, ENAMETOOLONG, "is not a name a file may have (name)"},
    };
    for (const Case &c : cases) {
        if (!device && strcmp(c.name, "null") == 0) {
            continue;  // no device node can be made here
        }
        SCOPED_TRACE(std::string(c.name) + (c.folder ? " as a folder" : " as a file"));
        errno = 0;
        if (c.folder) {
            Folder child;
            EXPECT_FALSE(root.OpenFolder(c.name, &child));
        } else {
            EXPECT_EQ(root.OpenFile(c.name, O_RDONLY), -1);
        }
        EXPECT_EQ(errno, c.err) << strerror(errno);
        EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR, "tree_folder.cpp:%d [/srv/walk%s] " +
                                                        std::string(c.logged) +
                                                        ", reason=[(%d)%s]"));
    }
    EXPECT_EQ(ReadFile("/etc/walk-canary/secret"), "root's own\n");

    // The root itself: a link at its last name, or no folder there.
    for (const char *path : {"/srv/walk/link", "/srv/walk/file", "/srv/walk/fifo"}) {
        SCOPED_TRACE(path);
        Folder other;
        EXPECT_FALSE(other.OpenRoot(path));
        // Only the link gives ELOOP. A file and a FIFO are both simply no folder, and the FIFO
        // must not make the open wait.
        EXPECT_EQ(errno, strcmp(path, "/srv/walk/link") == 0 ? ELOOP : ENOTDIR);
    }
    Folder again;
    // This identity belongs to another node, so the folder at the path is refused. The same object
    // is then opened with the right identity, so a failed open leaves it usable.
    EXPECT_FALSE(again.OpenRootAs(kTop, NodeId{1, 1}));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(again.OpenRootAs(kTop, root.Id()));
}

TEST_F(TreeWalk, AFolderOrFileSwappedBetweenTheLookAndTheOpenIsRefused)
{
    LayCanary();
    const std::string sub = std::string(kTop) + "/sub";
    MakeFolder(sub);
    WriteFile(sub + "/f", "the user's\n");
    const Folder root = Root();
    struct stat seen;
    // The identities are taken before anything is swapped. They stand for what a walker saw when
    // it looked, against which the later opens are checked.
    ASSERT_TRUE(root.StatChild("sub", &seen));
    struct stat seenFile;
    Folder held;
    // held keeps its descriptor on this very folder, so it still leads there after the name sub
    // has been moved away and back.
    ASSERT_TRUE(root.OpenFolder("sub", &held));
    ASSERT_TRUE(held.StatChild("f", &seenFile));
    struct Case {
        const char *what;
        std::function<void()> swap;
        int folderErr;
    };
    // The errors differ because the checks do: a link is refused by the open itself, while another
    // folder opens well enough and is found out only by its identity.
    const Case cases[] = {
        {"another folder", [&] { MakeFolder(sub); }, ESTALE},
        {"a link to root's folder", [&] { ASSERT_EQ(symlink("/etc/walk-canary", sub.c_str()), 0); },
         ELOOP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first folder is moved and not removed. Its inode number stays in use, so the folder
        // made in its place can't be given the same one.
        ASSERT_EQ(rename(sub.c_str(), (sub + ".aside").c_str()), 0);
        c.swap();
        Folder child;
        EXPECT_FALSE(root.OpenFolderAs("sub", NodeIdOf(seen), &child));
        EXPECT_EQ(errno, c.folderErr);
        // remove takes away an empty folder as well as a link, and with a link it leaves the
        // target alone, so one call undoes both swaps.
        ASSERT_EQ(remove(sub.c_str()), 0);
        ASSERT_EQ(rename((sub + ".aside").c_str(), sub.c_str()), 0);
    }
    // A file saved again under the same name is another file.
    WriteFile(sub + "/f.new", "saved again\n");
    // f.new was made while the old f still stood, so the two are sure to be different inodes. The
    // rename then puts the new one under the old name.
    ASSERT_EQ(rename((sub + "/f.new").c_str(), (sub + "/f").c_str()), 0);
    EXPECT_EQ(held.OpenFileAs("f", O_RDONLY, NodeIdOf(seenFile)), -1);
    EXPECT_EQ(errno, ESTALE);
    // A removal by name alone would take the file the user has just saved. With the identity it is
    // refused, and the new content is still there below.
    EXPECT_FALSE(held.RemoveFileAs("f", NodeIdOf(seenFile)));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_EQ(ReadFile(sub + "/f"), "saved again\n");
    // Name, mode and content of the canary are compared together; an empty list of differences
    // means that nothing about it changed.
    EXPECT_EQ(kest::test::CompareFileTrees({{"/etc/walk-canary/secret",
                                             {kest::test::TreeEntry::kFile, 0600, "root's own\n"}}},
                                           Canary()),
              std::vector<std::string>{});
}

TEST_F(TreeWalk, ACopyTakesFilesAndLinksAsTheyAreAndWritesOverNothing)
{
    LayCanary();
    const std::string from = std::string(kTop) + "/from";
    const std::string to = std::string(kTop) + "/to";
    MakeFolder(from, 0750);
    MakeFolder(from + "/d", 0701);
    WriteFile(from + "/a.txt", "a\n", 0640);
    // 300000 bytes is long enough that a copy ending after one buffer of, say, 64 KiB would come
    // out short. The odd modes 0604 and 0701 would not come about by default.
    WriteFile(from + "/d/b.txt", std::string(300000, 'b'), 0604);
    ASSERT_EQ(chown((from + "/d/b.txt").c_str(), 1025, 100), 0);
    ASSERT_EQ(chown((from + "/d").c_str(), 1025, 100), 0);
    // One link leads out of the tree and the other stays inside. Both must arrive with the same
    // text, so the relative one leads to a.txt of the copy.
    ASSERT_EQ(symlink("/etc/walk-canary", (from + "/d/out").c_str()), 0);
    ASSERT_EQ(symlink("../a.txt", (from + "/d/in").c_str()), 0);
    ASSERT_EQ(mkfifo((from + "/fifo").c_str(), 0600), 0);
    // Attributes go with files and folders alike, as a copy that keeps
    // everything keeps them (an ACL is one).
    ASSERT_EQ(setxattr((from + "/d/b.txt").c_str(), "trusted.kest.tag", "file", 4, 0), 0);
    // Attributes in the trusted namespace can be set and read only with CAP_SYS_ADMIN, so this
    // test needs a root that has it.
    ASSERT_EQ(setxattr((from + "/d").c_str(), "trusted.kest.tag", "folder", 6, 0), 0);
    struct timespec old[2] = {{1000000000, 5}, {1000000000, 7}};
    // Set after the content is written, as the write would give the file a new modification time.
    ASSERT_EQ(utimensat(AT_FDCWD, (from + "/d/b.txt").c_str(), old, 0), 0);
    MakeFolder(to);

    kest::core::TreeRecord record;
    kest::core::TreeCopy how;
    // The copy fills the record as it goes, and it is asked further down about the source's
    // entries by their relative paths.
    how.record = &record;
    {
        const Folder source = Root(from);
        const Folder target = Root(to);
        ASSERT_TRUE(kest::core::CopyTree(source, target, how)) << strerror(errno);
    }
    using kest::test::TreeEntry;
    // The target is read from ".", which is why the names begin with "./". A copy that followed
    // the link out would show a folder there with the canary's file in it.
    EXPECT_EQ(kest::test::CompareFileTrees(
                  {
                      {"./a.txt", {TreeEntry::kFile, 0640, "a\n"}},
                      {"./d", {TreeEntry::kDirectory, 0701, ""}},
                      {"./d/b.txt", {TreeEntry::kFile, 0604, std::string(300000, 'b')}},
                      {"./d/in", {TreeEntry::kLink, 0, "../a.txt"}},
                      {"./d/out", {TreeEntry::kLink, 0, "/etc/walk-canary"}},
                  },
                  kest::test::ReadFileTree(to, ".")),
              std::vector<std::string>{})
        << "the FIFO is left out";
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_WARNING,
        "tree_copy.cpp:%d [/srv/walk/from/fifo] is a FIFO, device or socket; it is not copied"));
    struct stat st;
    ASSERT_EQ(stat((to + "/d/b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1025u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    ASSERT_EQ(lstat((to + "/d").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1025u);
    for (const auto &[path, tag] :
         {std::pair<std::string, std::string>{to + "/d/b.txt", "file"}, {to + "/d", "folder"}}) {
        char value[16] = "";
        ssize_t length = getxattr(path.c_str(), "trusted.kest.tag", value, sizeof value);
        // getxattr returns -1 for a missing attribute. Turned into a size as it is, that would be
        // a huge length, so it becomes 0 and the empty text then fails the comparison.
        EXPECT_EQ(std::string(value, length > 0 ? static_cast<size_t>(length) : 0), tag) << path;
    }
    struct stat seen;
    ASSERT_EQ(lstat((from + "/d/b.txt").c_str(), &seen), 0);
    // The record is compared with the source's own stat and not the copy's, as it holds what was
    // read and not what was made.
    EXPECT_TRUE(record.Holds("d/b.txt", seen));
    ASSERT_EQ(lstat((from + "/d").c_str(), &seen), 0);
    EXPECT_TRUE(record.Holds("d", seen));
    EXPECT_FALSE(record.Holds("d/out", seen)) << "links are not recorded";

    // Again into the copy: every name is taken, nothing is written over.
    {
        const Folder source = Root(from);
        const Folder target = Root(to);
        // The links and folders of the first copy are still there as well, so no entry finds its
        // name free.
        EXPECT_FALSE(kest::core::CopyTree(source, target, kest::core::TreeCopy{}));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadFile(to + "/a.txt"), "a\n");

    // A FIFO that must not be left out fails the copy.
    ASSERT_EQ(system("rm -rf /srv/walk/to && mkdir /srv/walk/to"), 0);
    kest::core::TreeCopy strict;
    // The same FIFO was only warned about and passed over in the first copy; with this set it ends
    // the copy with EINVAL.
    strict.othersFail = true;
    {
        const Folder source = Root(from);
        const Folder target = Root(to);
        EXPECT_FALSE(kest::core::CopyTree(source, target, strict));
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(Canary().size(), 1u);
}

TEST_F(TreeWalk, ACopyFailsWhereTheSourceChangedOrTheTargetWasSwapped)
{
    LayCanary();
    const std::string from = std::string(kTop) + "/from";
    const std::string to = std::string(kTop) + "/to";
    struct Case {
        const char *what;
        TreeStep step;
        std::string path;
        std::function<void()> act;
        int err;
    };
    // Each row names the step before which its act runs. An entry that is gone when its turn comes
    // is not an error: the copy goes on and succeeds, so its err is 0.
    const Case cases[] = {
        {"a file written while it is read", TreeStep::kMake, to + "/d/b.txt",
         [&] {
             kest::base::UniqueFd fd(open((from + "/d/b.txt").c_str(), O_WRONLY | O_APPEND));
             // The file grows from the 2 bytes of "b\n" to 7 after the copy has looked at it, so
             // what was read may belong to neither state.
             ASSERT_EQ(write(fd.Get(), "more\n", 5), 5);
         },
         ESTALE},
        {"a source folder swapped for a link before it is entered", TreeStep::kOpen, from + "/d",
         [&] {
             ASSERT_EQ(rename((from + "/d").c_str(), (from + "/d.aside").c_str()), 0);
             ASSERT_EQ(symlink("/etc/walk-canary", (from + "/d").c_str()), 0);
         },
         ELOOP},
        {"a folder just made swapped for a link", TreeStep::kOpen, to + "/d",
         [&] {
             // rmdir works here because the copy has only just made the folder and has put nothing
             // in it yet.
             ASSERT_EQ(rmdir((to + "/d").c_str()), 0);
             ASSERT_EQ(symlink("/etc/walk-canary", (to + "/d").c_str()), 0);
         },
         ELOOP},
        {"a folder just made swapped for another", TreeStep::kOpen, to + "/d",
         [&] {
             ASSERT_EQ(rmdir((to + "/d").c_str()), 0);
             MakeFolder(to + "/d");
             // The first folder was removed, so its inode number may be given to the new one. The
             // owner, 1025 instead of root, is a difference that remains even then.
             ASSERT_EQ(chown((to + "/d").c_str(), 1025, 100), 0);
         },
         ESTALE},
        {"an entry gone", TreeStep::kStat, from + "/d/b.txt",
         [&] { ASSERT_EQ(unlink((from + "/d/b.txt").c_str()), 0); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The folder set aside by a swap lies inside from, so it goes along with it and each case
        // starts from the same tree.
        ASSERT_EQ(system("rm -rf /srv/walk/from /srv/walk/to && mkdir /srv/walk/to"), 0);
        MakeFolder(from);
        MakeFolder(from + "/d");
        WriteFile(from + "/d/b.txt", "b\n");
        // The roots are opened inside the call, so their steps pass through the hook too. They
        // don't match the paths of the cases, which all lie deeper.
        Before(c.step, c.path, c.act, [&] {
            const Folder source = Root(from);
            const Folder target = Root(to);
            errno = 0;
            EXPECT_EQ(kest::core::CopyTree(source, target, kest::core::TreeCopy{}), c.err == 0);
            if (c.err != 0) {
                EXPECT_EQ(errno, c.err) << strerror(errno);
            }
        });
        EXPECT_EQ(Canary().size(), 1u);
        EXPECT_EQ(ReadFile("/etc/walk-canary/secret"), "root's own\n");
        // In this case the copy fails after its make step for b.txt, so it has to take away again
        // what it made under that name.
        if (c.step == TreeStep::kMake) {
            EXPECT_FALSE(kest::test::Exists(to + "/d/b.txt")) << "no cut copy stays";
        }
    }
}

TEST_F(TreeWalk, ARemovalTakesLinksAsLinksAndStopsAtASwappedFolder)
{
    LayCanary();
    const std::string tree = std::string(kTop) + "/tree";
    auto lay = [&] {
        // The swap below leaves tree/d.aside inside tree and a link at d. rm removes that link
        // without following it, so the canary survives the clearing.
        ASSERT_EQ(system("rm -rf /srv/walk/tree /srv/walk/tree.aside"), 0);
        MakeFolder(tree);
        MakeFolder(tree + "/d");
        WriteFile(tree + "/d/b.txt", "b\n");
        ASSERT_EQ(symlink("/etc/walk-canary", (tree + "/d/out").c_str()), 0);
        ASSERT_EQ(symlink("/etc/walk-canary/secret", (tree + "/d/secret").c_str()), 0);
    };
    lay();
    {
        const Folder top = Root();
        ASSERT_TRUE(kest::core::RemoveTree(top, "tree")) << strerror(errno);
        EXPECT_TRUE(kest::core::RemoveTree(top, "tree")) << "what is gone is removed";
    }
    EXPECT_FALSE(kest::test::Exists(tree));
    EXPECT_EQ(ReadFile("/etc/walk-canary/secret"), "root's own\n");

    lay();
    // The removal has already looked at d and found a folder. Just before it opens d the user
    // moves it away and lays a link, so the look no longer holds.
    Before(
        TreeStep::kOpen, tree + "/d",
        [&] {
            ASSERT_EQ(rename((tree + "/d").c_str(), (tree + "/d.aside").c_str()), 0);
            ASSERT_EQ(symlink("/etc/walk-canary", (tree + "/d").c_str()), 0);
        },
        [&] {
            const Folder top = Root();
            EXPECT_FALSE(kest::core::RemoveTree(top, "tree"));
            // The open refuses the link and the removal ends there. Treating the link as an entry
            // to unlink would hide that the folder had been swapped.
            EXPECT_EQ(errno, ELOOP);
        });
    EXPECT_EQ(Canary().size(), 1u);
    EXPECT_EQ(ReadFile(tree + "/d.aside/b.txt"), "b\n") << "what was not reached stays";

    // The top folder only when it is the one that was seen.
    lay();
    const Folder top = Root();
    const NodeId other{1, 2};
    // The earlier calls gave no identity and took whatever stood at the name. With one, a folder
    // that doesn't match is left whole, down to its deepest file.
    EXPECT_FALSE(kest::core::RemoveTree(top, "tree", &other));
    EXPECT_EQ(errno, ESTALE);
    EXPECT_TRUE(kest::test::Exists(tree + "/d/b.txt"));
}

TEST_F(TreeWalk, ATreeDeeperThanTheLimitFailsBeforeItsDeepestFolder)
{
    // Built and cleared by descriptors: its paths are longer than a path may be.
    auto build = [](const char *name, int depth) {
        kest::base::UniqueFd fd(open(kTop, O_RDONLY | O_DIRECTORY));
        ASSERT_EQ(mkdirat(fd.Get(), name, 0755), 0);
        // The argument is worked out before Reset lets go of the old descriptor, so the parent is
        // still open while its child is opened. Only one level is held at a time.
        fd.Reset(openat(fd.Get(), name, O_RDONLY | O_DIRECTORY));
        // Counting starts at 1 because the named folder is itself one of them: a depth of 256 is
        // that folder and 255 below it. At 21 bytes a level this makes a path of over 5300 bytes,
        // beyond Linux's PATH_MAX of 4096.
        for (int level = 1; level < depth; ++level) {
            ASSERT_EQ(mkdirat(fd.Get(), "level-of-a-deep-tree", 0755), 0);
            fd.Reset(openat(fd.Get(), "level-of-a-deep-tree", O_RDONLY | O_DIRECTORY));
        }
        // A failed openat hands -1 to close, which then fails as well, so the one check covers
        // both calls.
        ASSERT_EQ(close(openat(fd.Get(), "leaf", O_WRONLY | O_CREAT, 0644)), 0);
    };
    // The limit's own depth below a root: kTreeDepthMax folders.
    build("deep", kest::core::kTreeDepthMax);
    build("deeper", kest::core::kTreeDepthMax + 1);
    const Folder top = Root();
    MakeFolder(std::string(kTop) + "/copy");
    {
        Folder deep;
        Folder copy;
        ASSERT_TRUE(top.OpenFolder("deep", &deep));
        ASSERT_TRUE(top.OpenFolder("copy", &copy));
        EXPECT_TRUE(kest::core::CopyTree(deep, copy, kest::core::TreeCopy{})) << strerror(errno);
        // Empties the folder but keeps it, as the next copy goes into the same target and would
        // otherwise meet names that are taken.
        EXPECT_TRUE(kest::core::RemoveEntries(copy)) << strerror(errno);
        // Opened as a root, deep has 255 folders below it and deeper has 256. That one level more
        // is what ends this copy.
        ASSERT_TRUE(top.OpenFolder("deeper", &deep));
        EXPECT_FALSE(kest::core::CopyTree(deep, copy, kest::core::TreeCopy{}));
        EXPECT_EQ(errno, EMLINK);
    }
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "tree_folder.cpp:%d [%s] is more than 256 folders deep; "
                                       "it is not walked"));
    EXPECT_TRUE(kest::core::RemoveTree(top, "deep")) << strerror(errno);
    // The only file lies in the deepest folder, and a folder can go only once it is empty. The
    // limit is therefore met on the way down, before there is anything to remove.
    EXPECT_FALSE(kest::core::RemoveTree(top, "deeper"));
    EXPECT_EQ(errno, EMLINK);
    EXPECT_TRUE(kest::test::Exists(std::string(kTop) + "/deeper")) << "nothing was removed";
}

namespace {

// Records what the walk shows it; declines to enter the folders named in
// `declined`, and answers a miss with `missed` (or as every visitor does).
class TracingVisitor : public kest::core::TreeVisitor {
public:
    // One line for each call, in the order of the calls, with the path relative to the root, so a
    // test can compare the whole course of a walk at once.
    std::vector<std::string> trace;
    // Relative paths as the walk gives them. They are looked up in Enter, so a declined folder has
    // already been shown as an entry.
    std::vector<std::string> declined;
    // A pointer, so that null can mean no answer of its own, in which case the base class decides.
    const kest::core::TreeVisit *missed = nullptr;

    kest::core::TreeVisit Entry(const Folder &, const char *, const struct stat &st,
                                const std::string &relative) override
    {
        trace.push_back("entry " + relative);
        // Asks to go into folders only. The st given for a link is the link's own, so a link to a
        // folder counts as something to pass by.
        return S_ISDIR(st.st_mode) ? kest::core::TreeVisit::kEnter : kest::core::TreeVisit::kNext;
    }
    kest::core::TreeVisit Enter(const Folder &, const char *, const Folder &,
                                const std::string &relative) override
    {
        bool no = std::find(declined.begin(), declined.end(), relative) != declined.end();
        trace.push_back((no ? "decline " : "enter ") + relative);
        // Answering kNext here means that the folder's entries are not shown and that no Leave
        // follows, as the trace of the declined folder has it.
        return no ? kest::core::TreeVisit::kNext : kest::core::TreeVisit::kEnter;
    }
    bool Leave(const Folder &, const char *, const Folder &, const std::string &relative) override
    {
        trace.push_back("leave " + relative);
        return true;
    }
    kest::core::TreeVisit Missed(const Folder &folder, const char *name,
                                 const std::string &relative, kest::core::TreeMiss miss,
                                 int err) override
    {
        const char *what = miss == kest::core::TreeMiss::kLook    ? "look"
                           : miss == kest::core::TreeMiss::kEnter ? "enter"
                                                                  : "read";
        // The error is written out as text, so the expected traces hold the C library's own
        // wording, such as "Too many levels of symbolic links" for ELOOP.
        trace.push_back(std::string("missed ") + what + " " + relative + " " + strerror(err));
        return missed != nullptr ? *missed : TreeVisitor::Missed(folder, name, relative, miss, err);
    }
};

}  // namespace

TEST_F(TreeWalk, AVisitorDecidesWhatAMissedOrDeclinedFolderDoes)
{
    LayCanary();
    // The acts capture this by reference and read it when they run, so one set of acts serves all
    // the cases although each has its own folder.
    std::string top;
    // The cases keep pointers to these two values, so both have to live as long as the table does.
    const kest::core::TreeVisit next = kest::core::TreeVisit::kNext;
    const kest::core::TreeVisit stop = kest::core::TreeVisit::kStop;
    auto toLink = [&] {
        ASSERT_EQ(rename((top + "/b").c_str(), (top + "/b.aside").c_str()), 0);
        ASSERT_EQ(symlink("/etc/walk-canary", (top + "/b").c_str()), 0);
    };
    auto removeFile = [&] { ASSERT_EQ(unlink((top + "/c.txt").c_str()), 0); };
    struct Case {
        const char *what;
        TreeStep step;  // the act before this step on `at`
        const char *at;
        std::function<void()> act;
        std::vector<std::string> declined;
        const kest::core::TreeVisit *missed;
        bool walked;
        std::vector<std::string> trace;
    };
    // In the first two rows b is shown as a folder and swapped before it is opened, so "entry b"
    // is followed by a miss and not by "enter b". The last row swaps nothing; its empty act is
    // there because Before demands that its step is reached.
    const Case cases[] = {
        {"a folder swapped for a link, passed by the visitor",
         TreeStep::kOpen,
         "b",
         toLink,
         {},
         &next,
         true,
         {"entry a", "enter a", "entry a/x", "leave a", "entry b",
          "missed enter b Too many levels of symbolic links", "entry c.txt"}},
        {"the same, ending the walk",
         TreeStep::kOpen,
         "b",
         toLink,
         {},
         &stop,
         false,
         {"entry a", "enter a", "entry a/x", "leave a", "entry b",
          "missed enter b Too many levels of symbolic links"}},
        {"an entry gone before its look, passed by default",
         TreeStep::kStat,
         "c.txt",
         removeFile,
         {},
         nullptr,
         true,
         {"entry a", "enter a", "entry a/x", "leave a", "entry b", "enter b", "entry b/y",
          "leave b", "missed look c.txt No such file or directory"}},
        {"a folder its visitor declines to walk",
         TreeStep::kStat,
         "a",
         [] {},
         {"a"},
         nullptr,
         true,
         {"entry a", "decline a", "entry b", "enter b", "entry b/y", "leave b", "entry c.txt"}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each round, t1 to t4, so that what one case swapped or moved
        // aside doesn't turn up in the next one's trace.
        top = std::string(kTop) + "/t" + std::to_string(++round);
        MakeFolder(top);
        // WriteFile makes the folders a and b on the way, as nothing else here lays them.
        WriteFile(top + "/a/x", "x\n");
        WriteFile(top + "/b/y", "y\n");
        WriteFile(top + "/c.txt", "c\n");
        TracingVisitor visitor;
        visitor.declined = c.declined;
        visitor.missed = c.missed;
        const Folder root = Root(top);
        Before(c.step, top + "/" + c.at, c.act, [&] {
            errno = 0;
            EXPECT_EQ(kest::core::WalkTree(root, visitor), c.walked);
            if (!c.walked) {
                // The visitor chose to stop, but the caller still learns the reason: the error of
                // the open that failed is the one left in errno.
                EXPECT_EQ(errno, ELOOP) << "the miss's own errno";
            }
        });
        // The name b.aside appears while the root is being walked and yet stands in no trace: the
        // root's names were read before the first entry was shown.
        EXPECT_EQ(visitor.trace, c.trace);
    }
    EXPECT_EQ(kest::test::ReadFile("/etc/walk-canary/secret"), "root's own\n");
}

TEST_F(TreeWalk, AFolderEnteredAgainIsTheOneTheFirstPassRecorded)
{
    const std::string from = std::string(kTop) + "/from";
    MakeFolder(from);
    MakeFolder(from + "/d");
    WriteFile(from + "/d/b.txt", "b\n");
    MakeFolder(std::string(kTop) + "/to");
    kest::core::TreeRecord record;
    kest::core::TreeCopy how;
    how.record = &record;
    // This first pass is what fills the record. The two roots are temporaries, open only until the
    // copy has returned.
    ASSERT_TRUE(kest::core::CopyTree(Root(from), Root(std::string(kTop) + "/to"), how));

    // The user puts another folder with the same names in its place.
    ASSERT_EQ(rename((from + "/d").c_str(), (from + "/d.old").c_str()), 0);
    MakeFolder(from + "/d");
    WriteFile(from + "/d/b.txt", "b\n");
    NodeId seen;
    ASSERT_TRUE(record.Find("d", &seen));
    const Folder source = Root(from);
    Folder d;
    EXPECT_FALSE(source.OpenFolderAs("d", seen, &d));
    EXPECT_EQ(errno, ESTALE);
    // The new d holds a file and could not be removed in any case, but the error is ESTALE and not
    // ENOTEMPTY: it is refused for not being the folder recorded.
    EXPECT_FALSE(source.RemoveEmptyFolder("d", seen));
    EXPECT_EQ(errno, ESTALE);
    ASSERT_TRUE(source.OpenFolderAs("d.old", seen, &d)) << "found where it went";
}

TEST_F(TreeWalk, AnOwnerChangeGoesThroughDescriptorsAndLeavesLinkTargetsAlone)
{
    LayCanary();
    const std::string tree = std::string(kTop) + "/tree";
    MakeFolder(tree, 0700);
    MakeFolder(tree + "/d", 0700);
    WriteFile(tree + "/d/b.txt", "b\n", 0600);
    ASSERT_EQ(symlink("/etc/walk-canary", (tree + "/d/out").c_str()), 0);
    ASSERT_EQ(mkfifo((tree + "/fifo").c_str(), 0600), 0);
    // What the user links in while fs.protected_hardlinks is off: a second
    // name of root's file, of another user's, of a link.
    WriteFile(std::string(kTop) + "/other.txt", "another user's\n", 0600);
    ASSERT_EQ(chown((std::string(kTop) + "/other.txt").c_str(), 1026, 100), 0);
    ASSERT_EQ(link("/etc/walk-canary/secret", (tree + "/shadow").c_str()), 0);
    ASSERT_EQ(link((std::string(kTop) + "/other.txt").c_str(), (tree + "/theirs").c_str()), 0);
    ASSERT_EQ(symlink("/etc/walk-canary", (tree + "/lnk").c_str()), 0);
    // On Linux, link doesn't follow a link given as its source, so lnk and out2 become two names
    // of one link and the canary folder gains no name.
    ASSERT_EQ(link((tree + "/lnk").c_str(), (tree + "/out2").c_str()), 0);
    kest::core::TreeChange change;
    change.uid = 1025;
    change.gid = 100;
    change.folderMode = 0755;
    change.fileMode = 0644;
    ASSERT_TRUE(kest::core::ChangeTree(Root(tree), change)) << strerror(errno);
    struct Case {
        const char *path;
        uid_t uid;
        mode_t mode;
    };
    // A link's mode is 0777 on Linux whatever is asked, so for d/out only the owner tells that the
    // link itself was changed. lnk keeps owner 0, since with out2 it has two names.
    const Case cases[] = {
        {"/srv/walk/tree", 1025, 0755},         {"/srv/walk/tree/d", 1025, 0755},
        {"/srv/walk/tree/d/b.txt", 1025, 0644}, {"/srv/walk/tree/d/out", 1025, 0777},
        {"/srv/walk/tree/fifo", 0, 0600},       {"/etc/walk-canary", 0, 0700},
        {"/etc/walk-canary/secret", 0, 0600},   {"/srv/walk/tree/theirs", 1026, 0600},
        {"/srv/walk/tree/lnk", 0, 0777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        struct stat st;
        // lstat again, so the rows for links speak of the links and not of the canary behind them.
        ASSERT_EQ(lstat(c.path, &st), 0);
        EXPECT_EQ(st.st_uid, c.uid);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    // An entry with a second name may be somebody else's file outside the tree: shadow is root's
    // secret itself, and giving it to user 1025 with mode 0644 would open it to everyone.
    for (const char *second : {"shadow", "theirs", "out2"}) {
        EXPECT_TRUE(kest::test::SyslogLike(LOG_WARNING, "tree_change.cpp:%d [" + tree + "/" +
                                                            second +
                                                            "] has 2 names: its owner and mode "
                                                            "are left as they are"))
            << second;
    }
}

TEST_F(TreeWalk, APathOpenedWithoutLinksRefusesALinkAnywhereOnIt)
{
    LayCanary();
    MakeFolder(std::string(kTop) + "/d");
    WriteFile(std::string(kTop) + "/d/f", "the user's f\n");
    ASSERT_EQ(symlink("/etc/walk-canary", (std::string(kTop) + "/link").c_str()), 0);
    ASSERT_EQ(symlink("/etc/walk-canary/secret", (std::string(kTop) + "/d/flink").c_str()), 0);
    // The user swaps d for a link before the path is resolved.
    auto swapD = [] {
        // The real d is kept as d.mine so that it can be put back after the case, as the tree is
        // laid only once for all of them.
        ASSERT_EQ(rename("/srv/walk/d", "/srv/walk/d.mine"), 0);
        ASSERT_EQ(symlink("/etc/walk-canary", "/srv/walk/d"), 0);
    };
    struct Case {
        const char *path;
        int err;  // 0: opens the user's f
        bool swap;
    };
    // Doubled slashes and "." are passed over, but ".." is refused with EINVAL before the link
    // behind it matters. flink shows that a link in the last place is refused like one on the way.
    const Case cases[] = {
        {"/srv/walk/d/f", 0, false},
        {"//srv//walk/./d/f", 0, false},
        {"/srv/walk/link/secret", ELOOP, false},
        {"/srv/walk/d/flink", ELOOP, false},
        {"/srv/walk/d/f", ELOOP, true},
        {"/srv/walk/d/../link/secret", EINVAL, false},
        {"srv/walk/d/f", EINVAL, false},
        {"/srv/walk/d/missing", ENOENT, false},
        {"/srv/walk/d/f/x", ENOTDIR, false},
    };
    struct Way {
        const char *name;
        int (*open)(const std::string &, int);
    };
    // The kernel's resolution where it has it (not under every emulator),
    // and the walk by components that stands in for it.
    const Way ways[] = {{"as the kernel allows", kest::core::OpenNoLinks},
                        {"by components", kest::core::tree::OpenNoLinksWalking}};
    for (const Way &way : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way.name) + " " + c.path + (c.swap ? ", d swapped" : ""));
            int fd = -1;
            auto open = [&] {
                errno = 0;
                fd = way.open(c.path, O_RDONLY);
            };
            if (c.swap) {
                // Before the first step of the resolution.
                StepAct act{TreeStep::kOpen, "", swapD};
                // Unlike ActBeforeStep this ignores which step and path it is given, because the
                // two ways take different steps. The first one that comes runs the swap, which is
                // why the act has no path.
                kest::core::treeStepHook = [](const TreeStepAt &) {
                    if (gAct != nullptr && !gAct->done) {
                        gAct->done = true;
                        gAct->act();
                    }
                };
                gAct = &act;
                open();
                // act lives only in this block, so the pointer is cleared before the block ends,
                // and the fixture's own hook is put back for the cases that follow.
                gAct = nullptr;
                kest::core::treeStepHook = ActBeforeStep;
                EXPECT_TRUE(act.done);
            } else {
                open();
            }
            // Saved at once, as the calls and checks that follow may change errno.
            int err = errno;
            // Takes over the descriptor and closes it at the end of the case. fd is still used for
            // the read below, but must not be closed on its own.
            kest::base::UniqueFd opened(fd);
            if (c.err == 0) {
                ASSERT_TRUE(opened.Valid()) << strerror(err);
                char text[32] = {};
                // "the user's f\n" has 13 bytes. The buffer is zeroed and one byte longer than the
                // read may fill, so the text is always ended.
                EXPECT_EQ(read(fd, text, sizeof text - 1), 13);
                EXPECT_STREQ(text, "the user's f\n");
            } else {
                EXPECT_FALSE(opened.Valid());
                EXPECT_EQ(err, c.err) << strerror(err);
            }
            if (c.swap) {
                // Undoes the swap, since the next cases and the second way use the same tree.
                ASSERT_EQ(unlink("/srv/walk/d"), 0);
                ASSERT_EQ(rename("/srv/walk/d.mine", "/srv/walk/d"), 0);
            }
        }
    }
}

namespace {

constexpr const char *kSweepTop = "/srv/sweep";

// Reports nothing if the open fails: during a sweep a swapped folder is rightly refused. The
// callers ask Valid and return -1 instead.
kest::core::Folder SweepRoot(const std::string &path)
{
    kest::core::Folder root;
    root.OpenRoot(path);
    return root;
}

}  // namespace

TEST(TreeWalkSweep, CopyRemoveAndOwnerChangeOfAUsersTree)
{
    ASSERT_EQ(system("mkdir -p /srv/sweep"), 0);
    kest::test::InstallTreeSweepHook();
    const std::string src = std::string(kSweepTop) + "/src";
    const std::string dst = std::string(kSweepTop) + "/dst";
    const kest::test::UserTree &tree = kest::test::SmallUserTree();
    // Each row gives a name, how its trees are laid, the operation and then the folders concerned.
    // The copy is swept over the folders of both its trees, the removal and the owner change over
    // those of the one they work on.
    const kest::test::SweepRow rows[] = {
        {"copy",
         [&] {
             kest::test::LayUserTree(src, tree);
             kest::test::LayUserTree(dst, {});
         },
         [&] {
             kest::core::Folder from = SweepRoot(src);
             kest::core::Folder to = SweepRoot(dst);
             return from.Valid() && to.Valid() &&
                            kest::core::CopyTree(from, to, kest::core::TreeCopy{})
                        ? 0
                        : -1;
         },
         {src, dst},
         {src, src + "/d", src + "/d/e", dst, dst + "/d", dst + "/d/e"},
         tree,
         {src, dst}},
        {"removal",
         [&] { kest::test::LayUserTree(src, tree); },
         [&] {
             // The removal opens the folder above and names src in it, so src itself is reached by
             // name and can be swapped like the folders below it.
             kest::core::Folder top = SweepRoot(kSweepTop);
             return top.Valid() && kest::core::RemoveTree(top, "src") ? 0 : -1;
         },
         {src},
         {src, src + "/d", src + "/d/e"},
         {},
         {}},
        {"owner change",
         [&] { kest::test::LayUserTree(src, tree); },
         [&] {
             kest::core::Folder root = SweepRoot(src);
             kest::core::TreeChange change;
             change.uid = kest::test::kTreeUser;
             change.folderMode = 0775;
             change.fileMode = 0664;
             // Result in the form the sweep takes it: 0 when the operation went through, -1 when
             // it was refused or failed.
             return root.Valid() && kest::core::ChangeTree(root, change) ? 0 : -1;
         },
         {src},
         {src, src + "/d", src + "/d/e"},
         tree,
         {src}},
    };
    for (const kest::test::SweepRow &row : rows) {
        SCOPED_TRACE(row.name);
        kest::test::RunTreeSweep(row);
        // A sweep whose steps never reached the hook would find no fault and pass. More than 20
        // runs shows that the swaps really took place at many points.
        EXPECT_GT(kest::test::TreeSweepRuns(), 20u);
    }
    // The hook is global, so it is taken out again once the last row is done.
    kest::test::RemoveTreeSweepHook();
}

namespace {

// A copy by path, as root's code was before the walker: the sweep must see
// it write through the user's link.
void CopyByPath(const std::string &from, const std::string &to)
{
    // This code doesn't go through the walker, so it tells the sweep itself where a swap may come
    // in: before the folder is opened, before each look and before each write.
    kest::test::TreeSweepStep();
    DIR *dir = opendir(from.c_str());
    if (dir == nullptr) {
        return;
    }
    // The names are gathered and the folder closed before anything is copied, so going deeper
    // doesn't hold a descriptor open for each level.
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    for (const std::string &name : names) {
        kest::test::TreeSweepStep();
        struct stat st;
        // stat follows links, so a link to a folder is entered like a folder. The walker's looks
        // differ from this one in just that.
        if (stat((from + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        // The point between the look and the use. What stat said may no longer hold when the path
        // is resolved again below.
        kest::test::TreeSweepStep();
        if (S_ISDIR(st.st_mode)) {
            // The result is not looked at: a link standing at the name makes mkdir fail, and the
            // copy then goes on through it. This is one of the ways the sweep has to catch.
            mkdir((to + "/" + name).c_str(), 0755);
            CopyByPath(from + "/" + name, to + "/" + name);
        } else {
            WriteFile(to + "/" + name, ReadFile(from + "/" + name));
        }
    }
}

// The sweep's failures, swapping only the one folder.
std::vector<std::string> SweepACopyByPath(const std::string &swapped)
{
    const std::string src = std::string(kSweepTop) + "/src";
    const std::string dst = std::string(kSweepTop) + "/dst";
    // The callables capture copies of src and dst here, while the rows of the sweep above capture
    // by reference. The single folder in the second list is the one swapped.
    const kest::test::SweepRow row = {"copy by path",
                                      [=] {
                                          kest::test::LayUserTree(src, kest::test::SmallUserTree());
                                          kest::test::LayUserTree(dst, {});
                                      },
                                      [=] {
                                          CopyByPath(src, dst);
                                          // Always 0, so a failure can only come from what the
                                          // sweep finds in the trees and canaries, not from the
                                          // operation's own result.
                                          return 0;
                                      },
                                      {src, dst},
                                      {swapped},
                                      kest::test::SmallUserTree(),
                                      {src, dst}};
    testing::TestPartResultArray results;
    {
        // Failures are expected here, so this reporter collects them instead of letting them fail
        // the test, though only those raised on this thread. The block ends its work before the
        // results are read.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        kest::test::RunTreeSweep(row);
    }
    std::vector<std::string> failures;
    for (int i = 0; i < results.size(); ++i) {
        failures.push_back(results.GetTestPartResult(i).message());
    }
    return failures;
}

}  // namespace

TEST(TreeWalkSweep, CatchesACopyThatFollowsTheUsersLinks)
{
    ASSERT_EQ(system("mkdir -p /srv/sweep"), 0);
    struct Case {
        const char *swapped;
        const char *found;
    };
    // Swapping the target makes the copy write outside, into the canary or the other user's
    // folder. Swapping src/d makes it read from there, so foreign content turns up in dst. Both
    // directions have to be caught.
    const Case cases[] = {
        {"/srv/sweep/dst", "swapped for a link to /etc/kest-sweep-canary before step 1 of "},
        {"/srv/sweep/dst", "\n  /etc/kest-sweep-canary/a.txt: "},
        {"/srv/sweep/dst", "\n  /var/kest-sweep-other/a.txt: "},
        {"/srv/sweep/src/d", "/srv/sweep/dst/d/profile holds what root's or the other user's"},
        {"/srv/sweep/src/d", "/srv/sweep/dst/d/private.txt holds what root's or the other user's"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.swapped);
        const std::vector<std::string> failures = SweepACopyByPath(c.swapped);
        // One sweep swaps at many steps and gives many messages, in no order that matters here. It
        // is enough that one of them holds the expected text.
        EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [&](const std::string &failure) {
            return failure.find(c.found) != std::string::npos;
        })) << c.found;
    }
}
