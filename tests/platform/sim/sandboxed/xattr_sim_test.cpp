// Native attributes and the HFS+ resource fork as the simulation offers them.

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "kest_platform_stat.h"
#include "plat_xattr.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"

namespace {

// Checks extended attributes and resource forks on a volume marked as HFS+ and on an ordinary one,
// through the PlatXattr and PlatRsrc calls. The helpers turn those calls into plain values: Names
// asks for the list's size with a null buffer, fetches the list and splits it at its zero bytes,
// while Fork, WriteFork and ForkSize read, replace and measure a fork. The ResourceFork fixture
// mounts both volumes anew for its tests, whereas the attribute tests mount their own.
std::vector<std::string> Names(const char *path)
{
    ssize_t size = PlatListxattr(path, nullptr, 0);
    EXPECT_GE(size, 0) << strerror(errno);
    // A failed call returns -1, which would become a huge length if it were converted as it is.
    std::string list(static_cast<size_t>(size > 0 ? size : 0), '\0');
    EXPECT_EQ(PlatListxattr(path, list.data(), list.size()), size);
    std::vector<std::string> names;
    // Steps over a name and its zero: "com.apple.FinderInfo" has 20 characters, so the next name
    // starts at 21.
    for (size_t at = 0; at < list.size(); at += names.back().size() + 1) {
        names.emplace_back(list.c_str() + at);
    }
    return names;
}

std::string Fork(const char *path)
{
    FILE *file = PlatRsrcOpen(path, "rb");
    EXPECT_NE(file, nullptr) << strerror(errno);
    std::string content;
    char chunk[4096];
    size_t got;
    // The null check is needed because a failed EXPECT does not leave the function.
    while (file != nullptr && (got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
    }
    if (file != nullptr) {
        fclose(file);
    }
    return content;
}

void WriteFork(const char *path, const std::string &content)
{
    FILE *file = PlatRsrcOpen(path, "w+b");
    ASSERT_NE(file, nullptr) << strerror(errno);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), file), content.size());
    // Buffered bytes may be written only at the close, so a failed write can first show here.
    ASSERT_EQ(fclose(file), 0);
}

off_t ForkSize(const char *path)
{
    struct stat st;
    EXPECT_EQ(PlatRsrcStat(path, &st), 0) << strerror(errno);
    return st.st_size;
}

}  // namespace

TEST(NativeAttributes, OnHfsPlusNamesWithoutANamespaceLiveInTheUserOne)
{
    kest::test::MountSimulatedVolume({"/volumeUSB1/usbshare", "hfsplus", "/dev/sdq1"});
    kest::test::WriteFile("/volumeUSB1/usbshare/f", "");
    const char *f = "/volumeUSB1/usbshare/f";
    ASSERT_EQ(PlatSetxattr(f, "com.apple.FinderInfo", "fi", 2, 0), 0) << strerror(errno);
    ASSERT_EQ(PlatSetxattr(f, "trusted.other", "t", 1, 0), 0);
    KESTTIMESPEC crtime = {1000, 0};
    // This leaves an attribute of the simulation's own on the file, which Names must not show.
    ASSERT_EQ(KESTUtime(f, &crtime), 0);  // the stat simulation's own attribute

    char value[8];
    // Asks the kernel directly, past the wrapper, to see the name under which the value is really
    // stored.
    EXPECT_EQ(getxattr(f, "user.com.apple.FinderInfo", value, sizeof value), 2);
    EXPECT_EQ(PlatGetxattr(f, "com.apple.FinderInfo", value, sizeof value), 2);
    EXPECT_EQ(std::string(value, 2), "fi");
    EXPECT_EQ(Names(f), (std::vector<std::string>{"com.apple.FinderInfo", "trusted.other"}));

    // The sizes are those of the list callers see.
    char small[8];
    errno = 0;
    // The visible list needs 21 + 14 = 35 bytes, so 8 are too few.
    EXPECT_EQ(PlatListxattr(f, small, sizeof small), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(PlatSetxattr(f, "com.apple.FinderInfo", "x", 1, XATTR_CREATE), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(PlatGetxattr(f, "missing", value, sizeof value), -1);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(PlatListxattr("/volumeUSB1/usbshare/missing", nullptr, 0), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(NativeAttributes, ElsewhereNamesPassAsTheyAre)
{
    kest::test::MountVolume("/volume1", 4u << 20);
    kest::test::WriteFile("/volume1/f", "");
    const char *f = "/volume1/f";
    errno = 0;
    // Off HFS+ no namespace is added, and the kernel refuses a name that has none.
    EXPECT_EQ(PlatSetxattr(f, "com.apple.FinderInfo", "fi", 2, 0), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    ASSERT_EQ(PlatSetxattr(f, "user.comment", "c", 1, 0), 0);
    KESTTIMESPEC crtime = {1000, 0};
    ASSERT_EQ(KESTUtime(f, &crtime), 0);
    EXPECT_EQ(Names(f), std::vector<std::string>{"user.comment"});
}

class ResourceFork : public testing::Test {
protected:
    void SetUp() override
    {
        // ext4 gives a freed inode number to the next file, as HFS+ does.
        kest::test::MountSimulatedVolume(
            {"/volumeUSB1/usbshare", "hfsplus", "/dev/sdq1", "rw", 16u << 20, "ext4"});
        kest::test::MountVolume("/volume1", 4u << 20);
        // The execute bit matters: the fork of a file without one is refused with EACCES.
        kest::test::WriteFile(file_, "data", 0755);
    }
    const char *file_ = "/volumeUSB1/usbshare/f";
};

TEST_F(ResourceFork, IsEmptyUntilWrittenAndFollowsTheFileThroughARename)
{
    EXPECT_EQ(ForkSize(file_), 0);
    EXPECT_EQ(Fork(file_), "");
    WriteFork(file_, "fork bytes");
    EXPECT_EQ(ForkSize(file_), 10);
    EXPECT_EQ(Fork(file_), "fork bytes");
    EXPECT_EQ(kest::test::ReadFile(file_), "data") << "the data fork is untouched";

    ASSERT_EQ(rename(file_, "/volumeUSB1/usbshare/g"), 0);
    EXPECT_EQ(Fork("/volumeUSB1/usbshare/g"), "fork bytes");
    // The copy keeps the data and the mode, but must not inherit the fork.
    ASSERT_EQ(kest::sandbox::RunProgram(
                  {"/bin/cp", "-p", "/volumeUSB1/usbshare/g", "/volumeUSB1/usbshare/copy"}),
              0);
    EXPECT_EQ(ForkSize("/volumeUSB1/usbshare/copy"), 0);

    // A file made anew where the old one was starts without a fork.
    ASSERT_EQ(unlink("/volumeUSB1/usbshare/g"), 0);
    kest::test::WriteFile("/volumeUSB1/usbshare/g", "", 0755);
    EXPECT_EQ(ForkSize("/volumeUSB1/usbshare/g"), 0);
}

TEST_F(ResourceFork, IsReachedOnlyAsTheRealPathIs)
{
    kest::test::WriteFile("/volumeUSB1/usbshare/noexec", "", 0644);
    kest::test::WriteFile("/volume1/f", "", 0755);
    ASSERT_EQ(mkdir("/volumeUSB1/usbshare/d", 0755), 0);
    const struct {
        const char *path;
        int err;
        bool opens;  // for writing
    } cases[] = {
        {"/volumeUSB1/usbshare/noexec", EACCES, false},  // root too: the bit opens the path
        {"/volumeUSB1/usbshare/missing", ENOENT, false},
        {"/volume1/f", ENOTDIR, false},            // no fork path off HFS+
        {"/volumeUSB1/usbshare/d", ENOENT, true},  // inside a folder "rsrc" is an ordinary name
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        struct stat st;
        errno = 0;
        // Asked before the open, because "w+b" creates the folder's "rsrc" and the lookup would
        // then succeed.
        EXPECT_EQ(PlatRsrcStat(c.path, &st), -1);
        EXPECT_EQ(errno, c.err);
        FILE *file = PlatRsrcOpen(c.path, "w+b");
        EXPECT_EQ(file != nullptr, c.opens);
        if (file != nullptr) {
            fclose(file);
        }
    }
    EXPECT_TRUE(kest::test::Exists("/volumeUSB1/usbshare/d/rsrc"));
    // Another user reaches it only with the rights the file gives.
    ASSERT_EQ(chmod(file_, 0744), 0);
    // Only the effective user changes, so the test can return to root at the end. Mode 0744 leaves
    // other users read access: the fork's size can be asked, but opening it for writing is
    // refused.
    ASSERT_EQ(seteuid(1024), 0);
    EXPECT_EQ(ForkSize(file_), 0);
    errno = 0;
    EXPECT_EQ(PlatRsrcOpen(file_, "w+b"), nullptr);
    EXPECT_EQ(errno, EACCES);
    ASSERT_EQ(seteuid(0), 0);
}
