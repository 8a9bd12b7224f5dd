// Native attributes of paths and the resource fork of files on HFS+.

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_ea.h"
#include "qlib_err.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "support/storage/simulated_volume.h"

namespace {

// These tests check the calls that list, read and write a path's native attributes, first on both
// an ext4 and a simulated HFS+ volume, then for the resource fork on HFS+ alone. The fork goes
// through the same get and set calls under the name KEST_EA_RESOURCE_FORK, so one pair of calls is
// held to the same rules on sizes, flags and errors for both. Results are checked together with
// errno and the library's own error code, which have to be read before another call can change
// them. The later tests also check that a fork call leaves the file's mode as it was and respects
// the caller's rights.
std::vector<std::string> Items(const QLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < QLIBCSzListCount(list); ++i) {
        items.emplace_back(QLIBCSzListItem(list, i));
    }
    return items;
}

// Leaves out the file type, so the result compares with a plain value such as 0644. The fork tests
// use it to see that no permission bit stays changed after a call.
mode_t ModeOf(const std::string &path)
{
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A volume of each kind the attributes are kept on: native ext4 and HFS+.
class Attributes : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        // The parameter is a C string, so it is wrapped to compare the text and not the pointers.
        // Both kinds are mounted at the same path, which lets the tests use one set of names.
        if (std::string(GetParam()) == "hfsplus") {
            kest::test::MountSimulatedVolume(
                {root_, "hfsplus", "/dev/sdq1", "rw", 16u << 20, "ext4"});
        } else {
            kest::test::MountImageVolume(root_, 16u << 20, "ext4");
        }
        kest::test::WriteFile(root_ + "/f", "data", 0644);
    }
    const std::string root_ = "/volumeUSB1/usbshare";
};

}  // namespace

// Listing has two outcomes for what the list already holds: if the path has no attributes, or does
// not exist, the list is emptied and the call still succeeds; if there are attributes, their names
// are added behind the existing items.
TEST_P(Attributes, AreListedAppendedOrNotAtAll)
{
    PQLIBSZLIST list = QLIBCSzListAlloc(0);
    ASSERT_EQ(QLIBCSzListPush(&list, "stale"), 0);
    const std::string f = root_ + "/f";
    ASSERT_EQ(EAXattrEnum(f.c_str(), &list), 0);
    EXPECT_EQ(Items(list), std::vector<std::string>{}) << "none: the list is emptied";
    ASSERT_EQ(QLIBCSzListPush(&list, "stale"), 0);
    ASSERT_EQ(EAXattrEnum((root_ + "/missing").c_str(), &list), 0);
    EXPECT_EQ(Items(list), std::vector<std::string>{});

    ASSERT_EQ(EAXattrSet(f.c_str(), "user.first", "1", 1, 0), 0);
    ASSERT_EQ(EAXattrSet(f.c_str(), "user.second", "22", 2, XATTR_CREATE), 0);
    ASSERT_EQ(QLIBCSzListPush(&list, "kept"), 0);
    ASSERT_EQ(EAXattrEnum(f.c_str(), &list), 0);
    std::vector<std::string> names = Items(list);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "kept") << "names are appended";
    // The order in which a file system lists names is not fixed, so the names are sorted, starting
    // after "kept", whose first place is itself being checked.
    std::sort(names.begin() + 1, names.end());
    // Although set as "user.first", the attribute is listed on HFS+ as "first"; reading it back
    // below still uses the name with "user.".
    std::string prefix =
        std::string(GetParam()) == "hfsplus" ? "" : "user.";  // HFS+ names have no namespace
    EXPECT_EQ(names[1], prefix + "first");
    EXPECT_EQ(names[2], prefix + "second");

    char value[4];
    // A size of 0 with no buffer asks for the length. A buffer of 1 for the 2-byte value fails
    // with ERANGE and does not return a shortened value.
    EXPECT_EQ(EAXattrGet(f.c_str(), "user.second", nullptr, 0), 2);
    EXPECT_EQ(EAXattrGet(f.c_str(), "user.second", value, sizeof value), 2);
    errno = 0;
    EXPECT_EQ(EAXattrGet(f.c_str(), "user.second", value, 1), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(EAXattrSet(f.c_str(), "user.second", "x", 1, XATTR_CREATE), -1);
    EXPECT_EQ(errno, EEXIST);
    QLIBCSzListFree(list);

    // All five calls run while this array is being initialised, so the loop only reports stored
    // results, and the error code read after it is the one left once the last call has run. The
    // list is already freed here, which is fine as the last check passes a null address in its
    // place.
    const struct {
        bool ok;
        const char *condition;
    } checks[] = {
        {EAXattrGet(nullptr, "n", value, 1) == -1, "null path"},
        {EAXattrGet(f.c_str(), "n", nullptr, 4) == -1, "no buffer for a size"},
        {EAXattrGet(f.c_str(), "n", value, -1) == -1, "negative size"},
        {EAXattrSet(f.c_str(), "n", nullptr, 0, 0) == -1, "null value"},
        {EAXattrEnum(f.c_str(), nullptr) == -1, "null list address"},
    };
    for (const auto &c : checks) {
        EXPECT_TRUE(c.ok) << c.condition;
    }
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// The same set call is made on both kinds and its result judged afterwards. On ext4 the fork's
// path would lie below a regular file, hence ENOTDIR, and the failed attempts must leave the mode
// at 0644. On HFS+ the file's own data must stay apart from the fork.
TEST_P(Attributes, TheResourceForkIsAFileOnHfsPlusOnly)
{
    const std::string f = root_ + "/f";
    char fork[16];
    int rc = EAXattrSet(f.c_str(), KEST_EA_RESOURCE_FORK, "fork", 4, 0);
    if (std::string(GetParam()) != "hfsplus") {
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(EAXattrGet(f.c_str(), KEST_EA_RESOURCE_FORK, fork, sizeof fork), -1);
        EXPECT_EQ(errno, ENOTDIR) << "no fork path below a file";
        EXPECT_EQ(ModeOf(f), 0644u);
        return;
    }
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(EAXattrGet(f.c_str(), KEST_EA_RESOURCE_FORK, nullptr, 0), 4);
    ASSERT_EQ(EAXattrGet(f.c_str(), KEST_EA_RESOURCE_FORK, fork, 4), 4);
    // The fork's bytes come without a terminating null, so the length is given.
    EXPECT_EQ(std::string(fork, 4), "fork");
    EXPECT_EQ(kest::test::ReadFile(f), "data");
}

// Runs both TEST_P tests once for each value. SetUp and the tests compare with "hfsplus" and treat
// anything else as ext4, so a new kind of volume needs a branch of its own there.
INSTANTIATE_TEST_SUITE_P(Volumes, Attributes, testing::Values("ext4", "hfsplus"));

namespace {

class EAResourceFork : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "hfsplus", "/dev/sdq1"});
        kest::test::WriteFile(plain_, "data", 0644);  // without owner-execute
        kest::test::WriteFile(forked_, "data", 0644);
        // The ten bytes are what the tests measure lengths against. As this is an ASSERT in SetUp,
        // a failure here keeps the test body from running.
        ASSERT_EQ(EAXattrSet(forked_.c_str(), KEST_EA_RESOURCE_FORK, "0123456789", 10, 0), 0);
        ASSERT_EQ(mkdir("/volumeUSB1/usbshare/d", 0755), 0);
    }
    const std::string plain_ = "/volumeUSB1/usbshare/plain";
    const std::string forked_ = "/volumeUSB1/usbshare/forked";
};

}  // namespace

TEST_F(EAResourceFork, AnswersAsTheForkIsAndLeavesTheModeAsItWas)
{
    char buffer[10];
    // An err or code of 0 means that value is not checked, as with errno for the folder. A size of
    // 0 also passes a null buffer, which turns the call into a question for the length.
    const struct {
        const char *what;
        std::string path;
        int size;  // of the buffer
        int result;
        int err;
        int code;
    } gets[] = {
        {"length", forked_, 0, 10, 0, 0},
        {"whole", forked_, 10, 10, 0, 0},
        {"one byte short", forked_, 9, -1, ERANGE, QLIB_ERR_RESULT_TOO_LONG},
        {"no fork", plain_, 10, -1, ENODATA, QLIB_ERR_FILE_NOT_FOUND},
        {"a folder", "/volumeUSB1/usbshare/d", 10, -1, 0, QLIB_ERR_FILE_NOT_FOUND},
        {"missing", "/volumeUSB1/usbshare/missing", 10, -1, ENOENT, QLIB_ERR_FILE_NOT_FOUND},
    };
    for (const auto &g : gets) {
        SCOPED_TRACE(g.what);
        // Both error values are cleared first, so that one left by an earlier case cannot pass for
        // this one's.
        QLIBCErrSetCode(0);
        errno = 0;
        EXPECT_EQ(
            EAXattrGet(g.path.c_str(), KEST_EA_RESOURCE_FORK, g.size ? buffer : nullptr, g.size),
            g.result);
        if (g.err != 0) {
            EXPECT_EQ(errno, g.err);
        }
        if (g.code != 0) {
            EXPECT_EQ(QLIBCErrGet(), g.code);
        }
    }
    // The order matters, as the cases act on the same two files: replacing must fail on plain_
    // while it has no fork, before the last case creates one.
    const struct {
        const char *what;
        std::string path;
        int flags;
        int result;
        int err;
    } sets[] = {
        {"create over a fork", forked_, XATTR_CREATE, -1, EEXIST},
        {"replace without one", plain_, XATTR_REPLACE, -1, ENODATA},
        {"replace a fork", forked_, XATTR_REPLACE, 0, 0},
        {"create one", plain_, XATTR_CREATE, 0, 0},
    };
    for (const auto &s : sets) {
        SCOPED_TRACE(s.what);
        errno = 0;
        EXPECT_EQ(EAXattrSet(s.path.c_str(), KEST_EA_RESOURCE_FORK, "new", 3, s.flags), s.result);
        if (s.err != 0) {
            EXPECT_EQ(errno, s.err);
        }
    }
    // Both forks are now 3 bytes long. For forked_ this shows that replacing cuts the old ten
    // bytes off and does not write over the first three of them.
    EXPECT_EQ(EAXattrGet(plain_.c_str(), KEST_EA_RESOURCE_FORK, buffer, sizeof buffer), 3);
    EXPECT_EQ(EAXattrGet(forked_.c_str(), KEST_EA_RESOURCE_FORK, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "new");
    EXPECT_EQ(ModeOf(plain_), 0644u) << "the bit the fork needs was lent for the calls only";
    EXPECT_EQ(ModeOf(forked_), 0644u);
}

// A second name laid in the share may be any file of root's: its mode is
// never lent the bit, and its fork is not reached.
TEST_F(EAResourceFork, AFileWithASecondNameKeepsItsMode)
{
    kest::test::WriteFile("/volumeUSB1/usbshare/d/secret", "root's\n", 0600);
    // A hard link, so both names are one file with a link count of 2. Its mode can therefore be
    // checked through the first name after the calls went through the second.
    ASSERT_EQ(link("/volumeUSB1/usbshare/d/secret", "/volumeUSB1/usbshare/second"), 0);
    char buffer[16];
    EXPECT_EQ(
        EAXattrGet("/volumeUSB1/usbshare/second", KEST_EA_RESOURCE_FORK, buffer, sizeof buffer),
        -1);
    EXPECT_EQ(EAXattrSet("/volumeUSB1/usbshare/second", KEST_EA_RESOURCE_FORK, "x", 1, 0), -1);
    EXPECT_EQ(ModeOf("/volumeUSB1/usbshare/d/secret"), 0600u);
    EXPECT_TRUE(kest::test::SyslogLike(LOG_WARNING,
                                       "ea_rsrc_access.cpp:%d /proc/self/fd/%d has 2 names: its "
                                       "mode is left as it is"));
}

TEST_F(EAResourceFork, IsReachedOnlyWithTheCallersOwnRightsToTheFile)
{
    // Another user's file without owner-execute: readable by all, writable
    // by its owner only.
    ASSERT_EQ(chown(forked_.c_str(), 1025, 100), 0);
    // Only the effective user changes; the real user stays root, which is what allows the return
    // with seteuid(0). User 1024 is not the owner 1025, and 0644 gives group and others reading
    // without writing.
    ASSERT_EQ(seteuid(1024), 0);
    char buffer[16];
    int got = EAXattrGet(forked_.c_str(), KEST_EA_RESOURCE_FORK, buffer, sizeof buffer);
    errno = 0;
    int set = EAXattrSet(forked_.c_str(), KEST_EA_RESOURCE_FORK, "mine", 4, 0);
    // The results are kept in variables and judged after the return to root, so that a failed
    // check cannot leave the test running as user 1024. errno is saved at once because later calls
    // may overwrite it.
    int setErr = errno;
    int setCode = QLIBCErrGet();
    // Shows that the calls gave the caller's effective user back, even though the fork is read as
    // root.
    uid_t during = geteuid();
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(got, 10) << "read as root for a caller who may read";
    EXPECT_EQ(set, -1);
    EXPECT_EQ(setErr, EACCES);
    EXPECT_EQ(setCode, QLIB_ERR_ACCESS_DENIED);
    EXPECT_EQ(during, 1024u);
    EXPECT_EQ(ModeOf(forked_), 0644u);
    ASSERT_EQ(EAXattrGet(forked_.c_str(), KEST_EA_RESOURCE_FORK, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789") << "the refused write changed nothing";

    // With 0600 user 1024 loses reading too, so the get that gave 10 bytes before now has to fail.
    ASSERT_EQ(chmod(forked_.c_str(), 0600), 0);
    ASSERT_EQ(seteuid(1024), 0);
    got = EAXattrGet(forked_.c_str(), KEST_EA_RESOURCE_FORK, buffer, sizeof buffer);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(got, -1) << "nor for one who may not read the file";
    EXPECT_EQ(ModeOf(forked_), 0600u);
}
