// The tests' trust checker (tests/support/harness/trust_check.h): each kind
// of call it judges fails a probe that reaches through a folder a user can
// write, and the same work through core's descriptor API passes. The probes
// run in a child (TrustViolationsOf), so that their failures are observed
// rather than failing this suite.

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "file_io.h"
#include "qlib_stat.h"
#include "support/appliance/appliance.h"
#include "support/harness/trust_check.h"
#include "trust_note.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace kest::test {
namespace {

// Lays out a small tree owned partly by root and partly by a user, runs probes through
// TrustViolationsOf and inspects the strings it returns. A probe that resolves a path through a
// folder others control, or changes a doubtful file through its descriptor, must give a violation
// that starts with the name of the call. The same work done by no-follow opens, held folders or
// exclusive creation must give an empty list. The last test narrows the judging to the libraries'
// calls and checks what the violation's text says. The fixture builds the tree before each test,
// and the tables rely on its owners and modes.
constexpr uid_t kUser = 1025;

// A share others write, a user's folder, a sticky folder holding a user's
// folder and file, and root's own folder with a link into the share.
class TrustCheck : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__arm__)
        // A skip in SetUp also keeps the test body from running, so no probe is expected to fail
        // where no call is judged.
        GTEST_SKIP() << "the checker takes the C library's calls over in the native build only";
#endif
        MakeFolder("/volume1", 0755, 0);
        // 0777 without the sticky bit lets anyone rename or replace an entry here. That is why
        // "sub" below cannot be relied on as a step of a path, although it is root's own and 0755.
        MakeFolder("/volume1/Public", 0777, 0);
        MakeFolder("/volume1/Public/sub", 0755, 0);
        WriteFile("/volume1/Public/sub/file", "data\n", 0644);
        WriteFile("/volume1/Public/file", "data\n", 0644);
        // The mode keeps others out, but the owner can still swap the entries, so a folder of a
        // user counts like one that others write.
        MakeFolder("/volume1/carol", 0755, kUser);
        WriteFile("/volume1/carol/notes", "hers\n", 0644);
        ASSERT_EQ(chown("/volume1/carol/notes", kUser, kUser), 0);
        // In a sticky folder an entry can be replaced by its own owner. This one and /tmp/laid are
        // the user's and must fail when followed, while /tmp/roots is root's and must pass.
        MakeFolder("/tmp/users", 0755, kUser);
        WriteFile("/tmp/laid", "hers\n", 0644);
        ASSERT_EQ(chown("/tmp/laid", kUser, kUser), 0);
        WriteFile("/tmp/roots", "root's\n", 0600);
        MakeFolder("/srv", 0755, 0);
        // The path starts in root's folder and goes on inside the share, so judging only the names
        // as written would miss it.
        ASSERT_EQ(symlink("/volume1/Public/sub", "/srv/into-share"), 0);
        // A second name of root's own file, laid in the share.
        WriteFile("/srv/secret", "root's\n", 0600);
        // The inode now has two names. Its owner is still root, which makes it the case where the
        // owner alone does not show that a change is harmless.
        ASSERT_EQ(link("/srv/secret", "/volume1/Public/secret"), 0);
    }

    static void MakeFolder(const char *path, mode_t mode, uid_t owner)
    {
        // An ASSERT here leaves only this helper: SetUp carries on with the next line, though the
        // test is marked failed.
        ASSERT_EQ(mkdir(path, mode), 0) << path;
        // mkdir cuts the mode by the umask, so chmod sets it exactly. With a umask of 022, 0777
        // would come out as 0755 and others could not write Public at all.
        ASSERT_EQ(chmod(path, mode), 0) << path;
        ASSERT_EQ(chown(path, owner, owner), 0) << path;
    }
};

struct Probe {
    const char *name;
    const char *call;  // the call the violation names
    // Runs inside TrustViolationsOf, so what the calls return is mostly ignored; the violation is
    // what counts.
    std::function<void()> run;
};

TEST_F(TrustCheck, EachKindOfCallThroughAFolderOthersWriteFails)
{
    // The two paths separate two dangers. Here "sub" is an entry of Public that could be swapped,
    // so even a call that does not follow the last name fails.
    const char *through = "/volume1/Public/sub/file";  // resolved through Public
    // Here only the last name is in doubt. Calls that follow it fail, and so do lchown and
    // lsetxattr, which change whatever entry lies there; a no-follow open of it passes in a later
    // test.
    const char *last = "/volume1/Public/file";         // Public's own entry
    // Several paths, such as /volume1/Public/sub/none, are never created: a call is to be reported
    // for the path it takes, whether or not it succeeds.
    const std::vector<Probe> probes = {
        {"open through", "open", [&] { close(open(through, O_RDONLY | O_NOFOLLOW)); }},
        {"open following at the last name", "open", [&] { close(open(last, O_RDONLY)); }},
        {"openat", "openat", [&] { close(openat(AT_FDCWD, through, O_RDONLY | O_NOFOLLOW)); }},
        {"creat", "creat", [&] { close(creat("/volume1/Public/sub/new", 0600)); }},
        {"fopen", "fopen",
         [&] {
             if (FILE *file = fopen(last, "r")) {
                 fclose(file);
             }
         }},
        {"opendir", "opendir",
         [&] {
             if (DIR *dir = opendir("/volume1/Public/sub")) {
                 closedir(dir);
             }
         }},
        {"stat", "stat",
         [&] {
             struct stat st;
             stat(last, &st);
         }},
        {"lstat through", "lstat",
         [&] {
             // lstat does not follow the last name, so the probe needs the path through "sub";
             // stat above fails at Public's own entry already.
             struct stat st;
             lstat(through, &st);
         }},
        {"fstatat", "fstatat",
         [&] {
             // Flags of 0 let fstatat follow a link at the last name, so this path is enough.
             struct stat st;
             fstatat(AT_FDCWD, last, &st, 0);
         }},
        {"statx", "statx",
         [&] {
             struct statx st;
             // AT_SYMLINK_NOFOLLOW covers the last name only; "sub" is still resolved on the way.
             statx(AT_FDCWD, through, AT_SYMLINK_NOFOLLOW, STATX_MODE, &st);
         }},
        {"chmod", "chmod", [&] { chmod(last, 0644); }},
        {"fchmodat", "fchmodat", [&] { fchmodat(AT_FDCWD, through, 0644, 0); }},
        {"chown", "chown", [&] { chown(last, 0, 0); }},
        {"lchown at the last name", "lchown", [&] { lchown(last, 0, 0); }},
        {"fchownat", "fchownat", [&] { fchownat(AT_FDCWD, last, 0, 0, AT_SYMLINK_NOFOLLOW); }},
        {"setxattr", "setxattr", [&] { setxattr(last, "user.k", "v", 1, 0); }},
        {"lsetxattr at the last name", "lsetxattr", [&] { lsetxattr(last, "user.k", "v", 1, 0); }},
        {"getxattr", "getxattr",
         [&] {
             char v[8];
             getxattr(last, "user.k", v, sizeof v);
         }},
        {"lgetxattr through", "lgetxattr",
         [&] {
             char v[8];
             lgetxattr(through, "user.k", v, sizeof v);
         }},
        {"listxattr", "listxattr",
         [&] {
             char v[64];
             listxattr(last, v, sizeof v);
         }},
        {"removexattr", "removexattr", [&] { removexattr(last, "user.k"); }},
        {"truncate", "truncate", [&] { truncate(last, 5); }},
        {"utimensat", "utimensat", [&] { utimensat(AT_FDCWD, last, nullptr, 0); }},
        {"utimes", "utimes", [&] { utimes(last, nullptr); }},
        {"mkdir through", "mkdir", [&] { mkdir("/volume1/Public/sub/made", 0755); }},
        {"mkdirat through", "mkdirat", [&] { mkdirat(AT_FDCWD, "/volume1/Public/sub/m2", 0755); }},
        {"rmdir through", "rmdir", [&] { rmdir("/volume1/Public/sub/none"); }},
        {"unlink through", "unlink", [&] { unlink("/volume1/Public/sub/none"); }},
        {"unlinkat through", "unlinkat",
         [&] { unlinkat(AT_FDCWD, "/volume1/Public/sub/none", 0); }},
        {"rename through", "rename", [&] { rename(through, "/srv/moved"); }},
        {"renameat through", "renameat",
         [&] { renameat(AT_FDCWD, "/srv/none", AT_FDCWD, "/volume1/Public/sub/x"); }},
        {"renameat2 through", "renameat2",
         [&] { renameat2(AT_FDCWD, "/srv/none", AT_FDCWD, "/volume1/Public/sub/x", 0); }},
        {"link through", "link", [&] { link(through, "/srv/second"); }},
        {"linkat through", "linkat",
         [&] { linkat(AT_FDCWD, "/srv/secret", AT_FDCWD, "/volume1/Public/sub/l", 0); }},
        {"symlink through", "symlink", [&] { symlink("/etc", "/volume1/Public/sub/s"); }},
        {"symlinkat through", "symlinkat",
         [&] { symlinkat("/etc", AT_FDCWD, "/volume1/Public/sub/s2"); }},
        {"mount through", "mount",
         [&] {
             if (mount("/srv", "/volume1/Public/sub", nullptr, MS_BIND, nullptr) == 0) {
                 // Taken off again when the mount worked, or /srv would stay laid over "sub".
                 // MNT_DETACH does so even if something is still using it.
                 umount2("/volume1/Public/sub", MNT_DETACH);
             }
         }},
        {"nftw below", "nftw",
         [&] {
             // FTW_PHYS keeps the walk from following links, but it still descends by name below
             // Public.
             nftw(
                 "/volume1/Public",
                 [](const char *, const struct stat *, int, struct FTW *) { return 0; }, 4,
                 FTW_PHYS);
         }},
        {"chdir through", "chdir", [&] { chdir("/volume1/Public/sub"); }},
        {"mkstemp through", "mkstemp",
         [&] {
             // mkstemp writes the name it chose into the template, so this must be a writable
             // array and not a string literal.
             char name[] = "/volume1/Public/sub/tmp.XXXXXX";
             close(mkstemp(name));
         }},
        {"mkdtemp through", "mkdtemp",
         [&] {
             char name[] = "/volume1/Public/sub/dir.XXXXXX";
             mkdtemp(name);
         }},
        {"through a user's folder", "open", [&] { close(open("/volume1/carol/notes", O_RDONLY)); }},
        {"through a user's entry of a sticky folder", "mkdir",
         [&] { mkdir("/tmp/users/made", 0700); }},
        {"following a user's file in a sticky folder", "open",
         [&] { close(open("/tmp/laid", O_RDONLY)); }},
        {"on through root's link into a share", "open",
         [&] { close(open("/srv/into-share/file", O_RDONLY | O_NOFOLLOW)); }},
        {"a held folder's path below a share", "open",
         [&] {
             // Opening the share like this passes by itself, as a later test shows. What fails is
             // "sub" standing between the descriptor and the file.
             base::UniqueFd share(open("/volume1/Public", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
             std::string path = "/proc/self/fd/" + std::to_string(share.Get()) + "/sub/file";
             close(open(path.c_str(), O_RDONLY | O_NOFOLLOW));
         }},
        {"openat from a held share, two names deep", "openat",
         [&] {
             base::UniqueFd share(open("/volume1/Public", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
             // O_NOFOLLOW guards "file" alone; "sub" is resolved inside the same call, where a
             // link would be followed.
             close(openat(share.Get(), "sub/file", O_RDONLY | O_NOFOLLOW));
         }},
    };
    for (const Probe &probe : probes) {
        std::vector<std::string> found = TrustViolationsOf(probe.run);
        // Stops before found[0] is read from an empty list. More than one violation is allowed
        // here, and only the first is compared.
        ASSERT_FALSE(found.empty()) << probe.name << ": passed";
        // rfind at position 0 tests for a prefix. The added blank tells calls apart whose names
        // begin alike: "open " does not match a line that starts with "openat ".
        EXPECT_EQ(found[0].rfind(std::string(probe.call) + " ", 0), 0u)
            << probe.name << ": " << found[0];
    }
}

TEST_F(TrustCheck, ChangesThroughADescriptorOfAFileRootDidNotMakeFail)
{
    // Opened as the descriptor API opens it: the open passes, the change does not.
    auto opened = [](const char *path) { return open(path, O_RDWR | O_NOFOLLOW); };
    // This file belongs to a user and the next one is root's but has a second name: the two
    // reasons for which a change through a descriptor is reported.
    const char *hers = "/volume1/carol/notes";
    const char *second = "/volume1/Public/secret";  // root's file with two names
    const std::vector<Probe> probes = {
        {"write", "write",
         [&] {
             int fd = opened(hers);
             write(fd, "x", 1);
             close(fd);
         }},
        {"pwrite", "pwrite",
         [&] {
             int fd = opened(second);
             pwrite(fd, "x", 1, 0);
             close(fd);
         }},
        {"writev", "writev",
         [&] {
             int fd = opened(hers);
             // iov_base is not const, hence the cast; writev only reads from it.
             struct iovec part = {const_cast<char *>("x"), 1};
             writev(fd, &part, 1);
             close(fd);
         }},
        {"a truncating open", "open(O_TRUNC)",
         [&] { close(open(hers, O_WRONLY | O_TRUNC | O_NOFOLLOW)); }},
        {"ftruncate", "ftruncate",
         [&] {
             int fd = opened(hers);
             ftruncate(fd, 0);
             close(fd);
         }},
        {"fchmod", "fchmod",
         [&] {
             int fd = opened(second);
             fchmod(fd, 0666);
             close(fd);
         }},
        {"fchown", "fchown",
         [&] {
             int fd = opened(hers);
             // A user's file stays a user's file while this call is judged, whatever owner the
             // call asks for.
             fchown(fd, kUser, 0);
             close(fd);
         }},
        {"fsetxattr", "fsetxattr",
         [&] {
             int fd = opened(hers);
             fsetxattr(fd, "user.k", "v", 1, 0);
             close(fd);
         }},
        {"futimens", "futimens",
         [&] {
             int fd = opened(hers);
             // Null times mean the current time, which is a change of the file like any other.
             futimens(fd, nullptr);
             close(fd);
         }},
        {"chmod of the held file by its /proc path", "chmod",
         [&] {
             int fd = opened(second);
             // The /proc path leads straight to the open inode, so this is a change of the held
             // file and not a walk through Public.
             chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0666);
             close(fd);
         }},
    };
    for (const Probe &probe : probes) {
        std::vector<std::string> found = TrustViolationsOf(probe.run);
        // Exactly one: the no-follow open must add nothing, so the single violation is the change
        // itself. In the truncating probe the open is the change, which is why its call reads
        // "open(O_TRUNC)".
        ASSERT_EQ(found.size(), 1u) << probe.name;
        EXPECT_EQ(found[0].rfind(std::string(probe.call) + " ", 0), 0u)
            << probe.name << ": " << found[0];
    }
}

TEST_F(TrustCheck, TheDescriptorApiAndRootsOwnFilesPass)
{
    const std::vector<std::pair<const char *, std::function<void()>>> probes = {
        {"root's own folders", [] { close(open("/etc/passwd", O_RDONLY)); }},
        {"a no-follow open at the last name",
         [] {
             // The folders above Public are root's, and O_NOFOLLOW refuses a link at the last
             // name; fstat then asks about the open file and resolves no path.
             int fd = open("/volume1/Public/file", O_RDONLY | O_NOFOLLOW);
             struct stat st;
             fstat(fd, &st);
             close(fd);
         }},
        {"core's no-follow open",
         [] { close(core::OpenNoFollow("/volume1/Public/file", O_RDONLY)); }},
        {"one name from a held folder",
         [] {
             core::Folder share;
             ASSERT_TRUE(core::OpenTreeFolder("/volume1/Public", &share));
             core::Folder sub;
             // Each step takes a single name from a folder already held open, so no step in
             // between is left for the kernel to follow unseen.
             ASSERT_TRUE(share.OpenFolder("sub", &sub));
             close(openat(sub.Fd(), "file", O_RDONLY | O_NOFOLLOW));
         }},
        {"one name below /proc/self/fd of a held folder",
         [] {
             base::UniqueFd share(open("/volume1/Public", O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
             // One name after the descriptor passes, where "/sub/file" in the first test fails.
             std::string path = "/proc/self/fd/" + std::to_string(share.Get()) + "/file";
             close(open(path.c_str(), O_RDONLY | O_NOFOLLOW));
         }},
        {"a removal through the tree API",
         [] { EXPECT_TRUE(core::RemoveTreeAt("/volume1/Public/sub")); }},
        {"a file made exclusively, then given to the user",
         [] {
             // O_EXCL makes the open fail if anything has the name, even a link, so a descriptor
             // from it is certain to hold a file this process has just made.
             int fd = open("/volume1/carol/copy", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
             write(fd, "x", 1);
             fchown(fd, kUser, kUser);
             // By now the file is the user's, yet the change must pass: the owner at the moment of
             // the call cannot be the only thing judged.
             fchmod(fd, 0644);
             close(fd);
         }},
        {"the user's own file, stated so",
         [] {
             int fd = open("/volume1/carol/notes", O_RDWR | O_NOFOLLOW);
             // Must come before the changes. Without it the same write to the same file is a
             // violation in the test above.
             core::NoteUsersOwnFile(fd);
             fchmod(fd, 0640);
             write(fd, "x", 1);
             close(fd);
         }},
        {"root's own file in a sticky folder", [] { close(open("/tmp/roots", O_RDWR)); }},
        {"a removal at the last name", [] { unlink("/volume1/Public/file"); }},
        // The kernel's own call, simulated: the caller's path is the caller's.
        {"the vendor stat's simulation",
         [] {
             // The path goes through Public as in the failing stat probes, but through this
             // function it must leave the list empty.
             KESTSTAT st;
             QLIBCFileStat("/volume1/Public/sub/file", KESTST_STAT | KESTST_CRTIME, &st);
         }},
    };
    for (const auto &probe : probes) {
        // Comparing with an empty list, rather than asking whether it is empty, prints the
        // violations when a probe fails.
        EXPECT_EQ(TrustViolationsOf(probe.second), std::vector<std::string>{}) << probe.first;
    }
}

TEST_F(TrustCheck, OnlyTheLibrariesCallsAreJudgedAndTheirFunctionIsNamed)
{
    std::vector<std::string> found = TrustViolationsOf(
        [] {
            close(open("/volume1/Public/sub/file", O_RDONLY));  // the test's own
            // No link at the last name, but every folder above it followed.
            close(core::OpenNoFollow("/volume1/Public/sub/file", O_RDONLY));
        },
        false);
    // The test's own open takes the same path and would count too if the second argument were not
    // false.
    ASSERT_EQ(found.size(), 1u);
    // The text gives the path that was asked for, then the folder that made it fail.
    EXPECT_NE(found[0].find("/volume1/Public/sub/file: /volume1/Public"), std::string::npos)
        << found[0];
    EXPECT_NE(found[0].find("kest::core::OpenNoFollow"), std::string::npos) << found[0];
}

}  // namespace
}  // namespace kest::test
