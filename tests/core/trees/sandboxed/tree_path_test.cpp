// Reaching a tree's folder by its path without following a link anyone but
// root could have laid, removing the tree at a path, and one file copied
// between folders and put in its place whole.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "tree_walk_seam.h"
#include "unique_fd.h"

using kest::core::Folder;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

// SetUp builds this tree with mkdir calls that must not meet an existing folder, and TearDown
// removes nothing, so each test has to start without it and without the canary in /etc.
constexpr const char *kReachTop = "/srv/reach";

// Makes one level per path, so a parent has to come before its children in the list. A failed
// assertion ends only this helper, not the test that called it.
void Folders(const std::vector<std::string> &paths, mode_t mode = 0755, uid_t owner = 0)
{
    for (const std::string &path : paths) {
        ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path << ": " << strerror(errno);
        // The mode given to mkdir is cut by the umask: with 022 a share asked for as 0777 would be
        // made 0755, and the cases that need a folder open to everyone would test something else.
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
        ASSERT_EQ(chown(path.c_str(), owner, 100), 0) << path;
    }
}

void Link(const std::string &target, const std::string &path)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path << ": " << strerror(errno);
}

// lstat gives the identity of the node at the path itself, so a link in the last place would not
// be mistaken for the folder it leads to.
kest::core::NodeId NodeIdOfPath(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return kest::core::NodeIdOf(st);
}

class TreePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mkdir("/srv", 0755) == 0 || errno == EEXIST);
        Folders({kReachTop, std::string(kReachTop) + "/sys", std::string(kReachTop) + "/real",
                 std::string(kReachTop) + "/real/x"});
        // A share: root's, open to everyone, its subfolder a user's.
        Folders({std::string(kReachTop) + "/share"}, 0777);
        Folders({std::string(kReachTop) + "/share/u"}, 0755, 1025);
        // The folder a user's link would lead to.
        Folders({"/etc/reach-canary", "/etc/reach-canary/x"}, 0700);
        WriteFile("/etc/reach-canary/x/secret", "root's own\n", 0600);
    }
    // The hook is global. Clearing it here also covers a test that an assertion ended before it
    // could clear the hook itself.
    void TearDown() override { kest::core::treeStepHook = nullptr; }
};

}  // namespace

TEST_F(TreePath, OnlyLinksThatRootAloneCouldHaveLaidAreFollowed)
{
    const std::string top = kReachTop;
    Link(top + "/real", top + "/sys/abs");
    // Resolved from sys, this goes to /srv/reach/real/x, up to real and down to x again, so a
    // relative link with ".." in its middle is covered too.
    Link("../real/x/../x", top + "/sys/rel");
    Link("loop", top + "/sys/loop");
    // Laid by a user while the folder was open to them, then closed.
    Link("/etc/reach-canary", top + "/sys/laid");
    // lchown changes the link and not the canary it points to. The folder sys is root's and
    // closed, so only the link's owner is left as a ground for refusing it.
    ASSERT_EQ(lchown((top + "/sys/laid").c_str(), 1025, 100), 0);
    Link("/etc/reach-canary", top + "/share/open");
    Link("/etc/reach-canary", top + "/share/u/mine");
    // Mode 0775 lets group 100 write here. A link in this folder is therefore refused although
    // both the link and the folder belong to root.
    Folders({top + "/group"}, 0775);
    Link("/etc/reach-canary", top + "/group/l");
    Folders({top + "/theirs"}, 0755, 1025);
    Link("/etc/reach-canary", top + "/theirs/l");
    WriteFile(top + "/real/file", "f");
    struct Case {
        std::string path;
        std::string reached;  // "" when refused
        int err;
        bool logged;
    };
    // In the third row ".." counts from where the link led: sys/abs is /srv/reach/real, its parent
    // is /srv/reach, and real/x below that is reached. Dropping "abs/.." from the text first would
    // give sys/real/x, which doesn't exist.
    const Case cases[] = {
        {top + "/sys/abs/x", top + "/real/x", 0, false},
        {top + "/sys/rel", top + "/real/x", 0, false},
        {top + "//sys/./abs/../real/x/", top + "/real/x", 0, false},
        {top + "/share/u", top + "/share/u", 0, false},
        {top + "/share/open/x", "", ELOOP, true},
        {top + "/share/u/mine/x", "", ELOOP, true},
        {top + "/group/l", "", ELOOP, true},
        {top + "/theirs/l/x", "", ELOOP, true},
        {top + "/sys/loop", "", ELOOP, true},
        {top + "/sys/laid/x", "", ELOOP, true},
        {top + "/real/missing/x", "", ENOENT, false},
        {top + "/real/file/x", "", ENOTDIR, false},
        {"srv/reach/real", "", EINVAL, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The log keeps the lines of earlier cases, so a case is judged by whether the count grew
        // and not by whether there are errors at all.
        const size_t before = kest::test::SyslogTexts(LOG_ERR).size();
        Folder folder;
        errno = 0;
        bool reached = kest::core::OpenTreeFolder(c.path, &folder);
        if (c.reached.empty()) {
            EXPECT_FALSE(reached);
            EXPECT_EQ(errno, c.err) << strerror(errno);
        } else {
            ASSERT_TRUE(reached) << strerror(errno);
            // Comparing identities shows which folder was really opened, whatever path led there.
            EXPECT_EQ(folder.Id(), NodeIdOfPath(c.reached));
        }
        // A missing name or a file in the way is an ordinary answer and adds no error line; a
        // refused link or a relative path does.
        EXPECT_EQ(kest::test::SyslogTexts(LOG_ERR).size() > before, c.logged);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR,
        "tree_folder.cpp:%d [/srv/reach/share/u/mine] is a link, which is not followed "
        "(open), reason=[(%d)%s]"));

    Folder parent;
    std::string name;
    // The trailing slash is dropped and the link sys/abs is followed, so the parent is real and
    // the name is x.
    ASSERT_TRUE(kest::core::OpenTreeParent(top + "/sys/abs/x/", &parent, &name));
    EXPECT_EQ(name, "x");
    EXPECT_EQ(parent.Id(), NodeIdOfPath(top + "/real"));
    // None of these ends in a name that an entry of the parent could have, so there is nothing to
    // hand back as the name.
    for (const char *path : {"/", "/srv/reach/..", "/srv/reach/."}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(kest::core::OpenTreeParent(path, &parent, &name));
        EXPECT_EQ(errno, ENAMETOOLONG);
    }
}

TEST_F(TreePath, ATreeIsRemovedAtItsPathNeverThroughAUsersLink)
{
    const std::string top = kReachTop;
    Folders({top + "/share/u/d", top + "/share/u/d/e"}, 0755, 1025);
    WriteFile(top + "/share/u/d/e/f", "the user's\n");
    Link("/etc/reach-canary/x", top + "/share/u/d/out");
    Link("/etc/reach-canary", top + "/share/u/via");
    // Here via is on the way to x and would have to be followed. Further down the same link is the
    // last name, and there it is removed itself.
    EXPECT_FALSE(kest::core::RemoveTreeAt(top + "/share/u/via/x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(kest::core::RemoveTreeAt(top + "/share/u/d"));
    EXPECT_FALSE(kest::test::Exists(top + "/share/u/d"));
    EXPECT_TRUE(kest::core::RemoveTreeAt(top + "/share/u/d")) << "nothing there";
    EXPECT_TRUE(kest::core::RemoveTreeAt(top + "/share/u/gone/d")) << "nor its folder";
    EXPECT_TRUE(kest::core::RemoveTreeAt(top + "/share/u/via")) << "a link goes as a link";
    EXPECT_FALSE(kest::test::Exists(top + "/share/u/via"));
    // Two links led to the canary, one inside the removed tree and one removed by its own path.
    // The file behind them must have survived both.
    EXPECT_EQ(ReadFile("/etc/reach-canary/x/secret"), "root's own\n");
}

TEST_F(TreePath, AFileCopyTakesItsPlaceWholeOrNotAtAll)
{
    const std::string top = kReachTop;
    const std::string from = top + "/share/u";
    const std::string to = top + "/real";
    WriteFile(from + "/f", "new content\n", 0640);
    ASSERT_EQ(chown((from + "/f").c_str(), 1025, 100), 0);
    // The first pair is the access time, the second the modification time. Their nanoseconds
    // differ, 5 and 7, so a copy that mixed them up or cut them to whole seconds would show.
    struct timespec old[2] = {{1000000000, 5}, {1000000000, 7}};
    ASSERT_EQ(utimensat(AT_FDCWD, (from + "/f").c_str(), old, 0), 0);
    WriteFile(to + "/f", "old content\n");
    Folder source;
    Folder target;
    ASSERT_TRUE(kest::core::OpenTreeFolder(from, &source));
    ASSERT_TRUE(kest::core::OpenTreeFolder(to, &target));
    // A reader of the old file keeps reading it whole.
    kest::base::UniqueFd reader(open((to + "/f").c_str(), O_RDONLY));
    ASSERT_TRUE(kest::core::CopyFileAt(source, "f", target, "f"));
    EXPECT_EQ(ReadFile(to + "/f"), "new content\n");
    char was[32] = {};
    // The descriptor still holds the old inode. Had the copy truncated and rewritten the file in
    // place, this read would find nothing or the new text.
    ASSERT_GT(pread(reader.Get(), was, sizeof was - 1, 0), 0);
    EXPECT_STREQ(was, "old content\n");
    struct stat st;
    ASSERT_EQ(stat((to + "/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 1025u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    // The mode set here wins over the source's 0640, and without keepOwner the new file stays with
    // root, who runs the copy. The exact 0777 also shows that the umask took nothing away.
    kest::core::FileCopyAt mode;
    mode.mode = 0777;
    mode.keepOwner = false;
    ASSERT_TRUE(kest::core::CopyFileAt(source, "f", target, "g", mode));
    ASSERT_EQ(stat((to + "/g").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(st.st_uid, 0u);

    // What is refused leaves the destination as it was, and nothing beside it.
    Link("/etc/reach-canary/x/secret", from + "/link");
    ASSERT_EQ(mkfifo((from + "/fifo").c_str(), 0600), 0);
    // The name dir is a file in the source and a folder in the target, so this refusal comes from
    // the destination, unlike the other three.
    Folders({to + "/dir"});
    WriteFile(from + "/dir", "a file\n");
    struct Case {
        const char *name;
        int err;
    };
    for (const Case &c :
         {Case{"link", ELOOP}, Case{"fifo", EINVAL}, Case{"gone", ENOENT}, Case{"dir", EISDIR}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(kest::core::CopyFileAt(source, c.name, target, c.name));
        EXPECT_EQ(errno, c.err) << strerror(errno);
    }
    // The source saved again while it was read.
    kest::core::treeStepHook = [](const kest::core::TreeStepAt &at) {
        // The change comes when the copy is about to make its own file, by which time it has
        // already looked at the source. The new text differs in length from the old.
        if (at.step == kest::core::TreeStep::kMake) {
            WriteFile(std::string(kReachTop) + "/share/u/f", "saved again while it was read\n");
        }
    };
    EXPECT_FALSE(kest::core::CopyFileAt(source, "f", target, "f"));
    EXPECT_EQ(errno, ESTALE);
    kest::core::treeStepHook = nullptr;
    EXPECT_EQ(ReadFile(to + "/f"), "new content\n");
    std::vector<std::string> names;
    ASSERT_TRUE(target.Entries(&names));
    // x was laid by SetUp, and dir, f and g by this test. A half-made copy left behind by any of
    // the refusals would be one name more.
    EXPECT_EQ(names, (std::vector<std::string>{"dir", "f", "g", "x"})) << "no copy left beside";
    EXPECT_EQ(ReadFile("/etc/reach-canary/x/secret"), "root's own\n");
}
