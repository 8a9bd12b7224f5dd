// The size of the files below a folder, and mkdir -p with mode and owner.

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include "kest_fs.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"

using kest::test::WriteFile;

namespace {

// Lays files, folders and links under /volume1, calls the library, and judges each result both by
// the answer and by what is then on disk. A size of 0 and a result of -1 can each have several
// causes, so the tests also compare the QLIB code or errno, and clear these before a call where an
// older value could pass for a new one. The MkdirP tests share a fixture that mounts the volume
// and sets a strict umask, so that a mode given by the call can be told from one the umask left
// over.
constexpr uint64_t kMiB = 1ull << 20;

// The target comes first, as in symlink(), and need not exist. A failed assertion ends just this
// helper, and the test that called it goes on.
void Link(const std::string &target, const std::string &path)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path;
}

TEST(FullDirSize, AddsTheRegularFilesBelowTheFolder)
{
    WriteFile("/volume1/dir/a", std::string(10, 'a'));
    WriteFile("/volume1/dir/.b", std::string(5, 'b'));  // not matched by "*"
    WriteFile("/volume1/dir/c/d", std::string(7, 'd'));
    // 10 bytes of a and 7 of c/d make 17; the 5 bytes of .b are left out because its name begins
    // with a dot.
    EXPECT_EQ(KESTGetFullDirSize("/volume1/dir"), 17u);

    WriteFile("/volume1/dir/c/e/f/g", std::string(100, 'g'));
    WriteFile("/volume1/dir/.hidden/h", std::string(1000, 'h'));
    WriteFile("/volume1/outside", std::string(40, 'o'));
    Link("..", "/volume1/dir/c/up");                // a way back into the tree
    Link("/volume1/dir", "/volume1/dir/c/e/loop");  // and another
    // A link counts nothing: what it leads to is not the tree's.
    Link("/volume1/outside", "/volume1/dir/file-link");
    Link("/volume1/missing", "/volume1/dir/dangling");
    // Only the 100 bytes of g are new. The 1000 below .hidden are skipped together with their
    // folder, and the 40 of outside are reached by a link alone. Following up or loop would count
    // files twice or never end.
    EXPECT_EQ(KESTGetFullDirSize("/volume1/dir"), 17u + 100);
    // The 7 bytes of d and the 100 of g, with the link up to the parent adding nothing.
    EXPECT_EQ(KESTGetFullDirSize("/volume1/dir/c"), 107u);
    // Nor is a folder reached through a link on the way, where anyone could
    // have laid it.
    ASSERT_EQ(chmod("/volume1/dir", 0777), 0);
    Link("/volume1/dir/c", "/volume1/dir/via");
    QLIBCErrSetCode(QLIB_ERR_NONE);
    // The folder c/e behind this link holds 100 bytes, so 0 means that the path was refused; the
    // code below tells that from an empty folder.
    EXPECT_EQ(KESTGetFullDirSize("/volume1/dir/via/e"), 0u);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INVALID_PATH);
}

TEST(FullDirSize, LeavesTheWorkingDirectoryAsItWas)
{
    WriteFile("/volume1/dir/sub/a", std::string(3, 'a'));
    WriteFile("/volume1/dir/sub/more/b", std::string(4, 'b'));
    ASSERT_EQ(chdir("/volume1"), 0);
    // 3 bytes of a and 4 of b, counted from the working directory set just above.
    EXPECT_EQ(KESTGetFullDirSize("dir"), 7u);  // a relative path works as well
    char cwd[256];
    // A walk that changes into folders has to come back, or every relative path the caller uses
    // afterwards would lead elsewhere.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "/volume1");
}

TEST(FullDirSize, IsZeroForWhatIsNoFolder)
{
    WriteFile("/volume1/file", "abc");
    kest::sandbox::MakeDirs("/volume1/empty");
    // An empty folder gives 0 as well, so the cases below need the code to tell a failure from a
    // true zero.
    EXPECT_EQ(KESTGetFullDirSize("/volume1/empty"), 0u);
    const struct {
        const char *dir;
        int code;
    } cases[] = {
        {"/volume1/file", QLIB_ERR_INVALID_PATH},
        {"/volume1/none", QLIB_ERR_INVALID_PATH},
        {"", QLIB_ERR_BAD_PARAMETER},
        {nullptr, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir ? c.dir : "null");
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTGetFullDirSize(c.dir), 0u);
        EXPECT_EQ(QLIBCErrGet(), c.code);
    }
}

// The parts of an lstat result the tests compare. The mode holds permission bits without the file
// type, so it can be compared directly with 0755.
struct Stat {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Uses lstat, so a link shows its own owner and not that of the folder it leads to. The link tests
// depend on this to see whether a link was replaced.
Stat StatOf(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return {st.st_mode & 07777, st.st_uid, st.st_gid};
}

class MkdirP : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 8 * kMiB);
        // Under this umask a plain mkdir with 0755 would give 0700, so a folder seen with 0755 had
        // its mode set in spite of the umask.
        oldUmask_ = umask(077);
    }
    // The umask belongs to the whole process and would otherwise carry over into later tests.
    void TearDown() override { umask(oldUmask_); }

    mode_t oldUmask_ = 0;
};

TEST_F(MkdirP, MakesTheMissingFoldersWithExactlyTheModeAndOwner)
{
    const char *path = "/volume1/x/y/z";
    const char *end = nullptr;
    // The 0 forbids replacing what stands in the way; 1024 and 100 are the owner and group.
    ASSERT_EQ(KESTFSMkdirP(path, &end, 0, 1024, 100, 0755), 0);
    // After success the end pointer stands on the terminator: the whole path was dealt with.
    EXPECT_EQ(end, path + strlen(path));
    // Each new level is checked, since a call that set mode and owner on the last folder alone
    // would leave x and y different.
    for (const char *dir : {"/volume1/x", "/volume1/x/y", "/volume1/x/y/z"}) {
        SCOPED_TRACE(dir);
        Stat st = StatOf(dir);
        EXPECT_EQ(st.mode, 0755u);
        EXPECT_EQ(st.uid, 1024u);
        EXPECT_EQ(st.gid, 100u);
    }
    EXPECT_EQ(StatOf("/volume1").uid, 0u);  // what was there stays as it was
    // umask() returns the value before it, so this shows that the call left the process umask at
    // 077.
    EXPECT_EQ(umask(077), 077u);

    // Again: nothing to do, nothing changed.
    ASSERT_EQ(chown("/volume1/x/y", 5, 6), 0);
    // Asks for mode 0700 and owner 1024 on folders that exist. The 5 and 0755 seen below show that
    // neither was applied.
    ASSERT_EQ(KESTFSMkdirP(path, &end, 0, 1024, 100, 0700), 0);
    EXPECT_EQ(StatOf("/volume1/x/y").uid, 5u);
    EXPECT_EQ(StatOf("/volume1/x/y/z").mode, 0755u);
}

TEST_F(MkdirP, WithoutAModeTheUmaskAppliesAndWithoutOwnersNoneIsSet)
{
    // An id or mode of -1 means "not given". The mode is then 0777 less the umask 077, which is
    // 0700.
    ASSERT_EQ(KESTFSMkdirP("/volume1/a/b/", nullptr, 0, static_cast<uid_t>(-1),
                           static_cast<gid_t>(-1), static_cast<mode_t>(-1)),
              0);
    EXPECT_EQ(StatOf("/volume1/a/b").mode, 0700u);
    EXPECT_EQ(StatOf("/volume1/a/b").uid, 0u);
    // One id given: the other is the effective one.
    ASSERT_EQ(KESTFSMkdirP("/volume1/c", nullptr, 0, 1024, static_cast<gid_t>(-1), 0750), 0);
    EXPECT_EQ(StatOf("/volume1/c").uid, 1024u);
    EXPECT_EQ(StatOf("/volume1/c").gid, getegid());
}

TEST_F(MkdirP, EndsAtATrailingSlashAndStepsOverRepeatedOnes)
{
    const char *path = "/volume1//p///q/";
    const char *end = nullptr;
    ASSERT_EQ(KESTFSMkdirP(path, &end, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755), 0);
    // The path is 16 characters long, so the pointer stands at offset 15, on the slash after q and
    // not on the terminator.
    EXPECT_EQ(end, path + strlen(path) - 1);
    struct stat st;
    ASSERT_EQ(stat("/volume1/p/q", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(MkdirP, ANonFolderInTheWayFailsUnlessItMayBeReplaced)
{
    WriteFile("/volume1/x", "file");
    const struct {
        const char *path;
        int error;
        int code;
        // Offset from the start of the path at which the call gives up. "/volume1/x" has 10
        // characters, so 10 is just behind x in each case.
        size_t endAt;
    } cases[] = {
        {"/volume1/x/y/z", ENOTDIR, QLIB_ERR_PATH_MISSING, 10},  // the "/" after x
        {"/volume1/x", EEXIST, QLIB_ERR_ALREADY_EXISTS, 10},
        {"/volume1/x/", EEXIST, QLIB_ERR_ALREADY_EXISTS, 10},
    };
    // A file in the middle of the path gives ENOTDIR, while one at its end gives EEXIST, and a
    // trailing slash does not turn the end into a middle.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const char *end = nullptr;
        errno = 0;
        QLIBCErrSetCode(QLIB_ERR_NONE);
        EXPECT_EQ(KESTFSMkdirP(c.path, &end, 0, 1024, 100, 0755), -1);
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(QLIBCErrGet(), c.code);
        EXPECT_EQ(end, c.path + c.endAt);
    }
    EXPECT_EQ(kest::test::ReadFile("/volume1/x"), "file");

    // With 1 the file gives way to a folder, which gets mode and owner like any new one.
    ASSERT_EQ(KESTFSMkdirP("/volume1/x/y", nullptr, 1, 1024, 100, 0755), 0);
    EXPECT_EQ(StatOf("/volume1/x").mode, 0755u);
    EXPECT_EQ(StatOf("/volume1/x").uid, 1024u);
}

TEST_F(MkdirP, LinksInThePathAreFollowedButOnlyTheLinkIsEverReplaced)
{
    kest::sandbox::MakeDirs("/volume1/real");
    Link("/volume1/real", "/volume1/to-real");
    // The link leads to a folder, so sub is made inside real.
    ASSERT_EQ(KESTFSMkdirP("/volume1/to-real/sub", nullptr, 0, 1024, 100, 0755), 0);
    EXPECT_EQ(StatOf("/volume1/real/sub").uid, 1024u);

    WriteFile("/volume1/target", "keep");
    Link("/volume1/target", "/volume1/to-file");
    Link("/volume1/nowhere", "/volume1/dangling");
    // A link that leads nowhere counts as a non-folder in the way, and without leave to replace it
    // the call stops there.
    EXPECT_EQ(KESTFSMkdirP("/volume1/dangling/a", nullptr, 0, 1024, 100, 0755), -1);
    EXPECT_EQ(errno, ENOTDIR);
    ASSERT_EQ(KESTFSMkdirP("/volume1/to-file/a", nullptr, 1, 1024, 100, 0755), 0);
    ASSERT_EQ(KESTFSMkdirP("/volume1/dangling/a", nullptr, 1, 1024, 100, 0755), 0);
    EXPECT_EQ(kest::test::ReadFile("/volume1/target"), "keep");
    // The folder took the place of the link itself; making it through the link would have created
    // nowhere.
    EXPECT_FALSE(kest::test::Exists("/volume1/nowhere"));
    struct stat st;
    // With stat() a link to a folder would pass as well; lstat shows that the name itself is now a
    // folder.
    ASSERT_EQ(lstat("/volume1/to-file", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// In a share, which every user writes, a link is whatever a user laid:
// never followed, so nothing is made or given away where it leads.
TEST_F(MkdirP, ALinkInAFolderOthersWriteIsNeverFollowed)
{
    kest::sandbox::MakeDirs("/volume1/Public");
    ASSERT_EQ(chmod("/volume1/Public", 0777), 0);
    ASSERT_EQ(mkdir("/etc/kept", 0700), 0);
    const struct {
        const char *link;
        // The user who owns the link. Root's own link is refused just the same: the folder it lies
        // in decides, not its owner.
        uid_t layer;
    } cases[] = {
        {"/volume1/Public/users", 1025},
        {"/volume1/Public/roots", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        Link("/etc/kept", c.link);
        // lchown changes the link itself; chown would follow it and give /etc/kept away, spoiling
        // the checks below.
        ASSERT_EQ(lchown(c.link, c.layer, 100), 0);
        const std::string below = std::string(c.link) + "/sub";
        errno = 0;
        EXPECT_EQ(KESTFSMkdirP(below.c_str(), nullptr, 0, 1024, 100, 0755), -1);
        EXPECT_EQ(errno, ENOTDIR);
        ASSERT_EQ(KESTFSMkdirP(below.c_str(), nullptr, 1, 1024, 100, 0755), 0);
        EXPECT_EQ(StatOf(c.link).uid, 1024u) << "the link, replaced by a folder";
        EXPECT_EQ(StatOf(below).uid, 1024u);
        // The folder the link led to has gained no sub and kept its owner and mode, although the
        // same path was made with leave to replace.
        EXPECT_FALSE(kest::test::Exists("/etc/kept/sub"));
        EXPECT_EQ(StatOf("/etc/kept").uid, 0u);
        EXPECT_EQ(StatOf("/etc/kept").mode, 0700u);
    }
}

TEST_F(MkdirP, AFailedChownFailsTheCallAndLeavesTheFolder)
{
    // An unprivileged caller cannot give folders away.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // Giving up root cannot be undone, so it happens in a child, which reports through its exit
    // code: 2 if it kept its rights, 1 if a check failed.
    if (pid == 0) {
        // Lets the unprivileged child make folders here, so that chown is the step that fails and
        // not mkdir.
        chmod("/volume1", 0777);
        // The group has to change first: once the user is no longer root, setgid would be refused.
        if (setgid(100) != 0 || setuid(1024) != 0) {
            _exit(2);
        }
        const char *path = "/volume1/m/n";
        const char *end = nullptr;
        errno = 0;
        int result = KESTFSMkdirP(path, &end, 0, 0, 0, 0755);
        // The pointer stops behind m, the folder made but not given away. It stays on disk, and n
        // is never begun.
        bool ok = result == -1 && errno == EPERM && QLIBCErrGet() != QLIB_ERR_NONE &&
                  end == path + strlen("/volume1/m") && access("/volume1/m", F_OK) == 0 &&
                  access("/volume1/m/n", F_OK) != 0;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(MkdirP, RefusesAMissingOrEmptyPath)
{
    EXPECT_EQ(KESTFSMkdirP(nullptr, nullptr, 0, 0, 0, 0755), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(KESTFSMkdirP("", nullptr, 0, 0, 0, 0755), -1);
    // Null and empty fail separate conditions, and each logs the text of its own.
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "fs_mkdir_p.cpp:%d Invaild Argument (((void *)0) != szPath)=[0]\n"));
    EXPECT_TRUE(kest::test::SyslogLike(LOG_ERR,
                                       "fs_mkdir_p.cpp:%d Invaild Argument (0 != "
                                       "*szPath)=[0]\n"));
}

}  // namespace
