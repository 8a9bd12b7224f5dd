/*
 * Checks the stat and creation-time calls against a real file on a freshly mounted volume. The
 * fixture records the file's inode through plain stat, and the tests compare it with what the
 * path, link and descriptor forms report. Creation times are set through KESTUtime or written
 * straight into the extended attribute, then read back through the stat forms. The birth time read
 * before anything is set serves as the expected fallback.
 */
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "kest_platform_stat.h"
#include "support/appliance/appliance.h"

using kest::test::WriteFile;

namespace {

class SimulatedStat : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 8ull << 20);
        WriteFile("/volume1/Photos/Holiday.JPG", "x");
        ASSERT_EQ(stat("/volume1/Photos/Holiday.JPG", &real_), 0);
    }
    // Filled by plain stat with the exact name, so an equal st_ino proves that a lookup reached
    // this very file.
    struct stat real_;
};

}  // namespace

TEST_F(SimulatedStat, CaselessLookupFindsTheEntryWhateverItsCase)
{
    // The second path changes the case of the mount point too, and the third mixes in "." and
    // "..", so every component has to be matched without regard to case.
    for (const char *path : {"/volume1/Photos/Holiday.JPG", "/VOLUME1/photos/holiday.jpg",
                             "/volume1/./PHOTOS/../photos/hOLIDAY.jpg"}) {
        SCOPED_TRACE(path);
        KESTSTAT st;
        ASSERT_EQ(KESTStat(path, KESTST_STAT | KESTST_IS_CASELESS, &st), 0) << strerror(errno);
        EXPECT_EQ(st.st_ino, real_.st_ino);
        ASSERT_EQ(KESTLStat(path, KESTST_STAT | KESTST_IS_CASELESS, &st), 0);
        EXPECT_EQ(st.st_ino, real_.st_ino);
    }
    // A relative path is looked up from the working directory. That directory belongs to the whole
    // process, so it is set back to the root afterwards.
    ASSERT_EQ(chdir("/volume1"), 0);
    KESTSTAT st;
    ASSERT_EQ(KESTStat("photos/HOLIDAY.jpg", KESTST_STAT | KESTST_IS_CASELESS, &st), 0);
    EXPECT_EQ(st.st_ino, real_.st_ino);
    ASSERT_EQ(chdir("/"), 0);

    struct {
        const char *path;
        unsigned flags;
        int err;
    } failures[] = {
        {"/volume1/photos/holiday.jpg", KESTST_STAT, ENOENT},  // exact lookup without the flag
        {"/volume1/photos/holiday.png", KESTST_STAT | KESTST_IS_CASELESS, ENOENT},
        {"/volume1/photos/holiday.jpg/x", KESTST_STAT | KESTST_IS_CASELESS, ENOTDIR},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.path);
        errno = 0;
        EXPECT_EQ(KESTStat(f.path, f.flags, &st), -1);
        EXPECT_EQ(errno, f.err);
    }
    // A descriptor has no name to look up, so the caseless flag is refused here rather than
    // ignored.
    int fd = open("/volume1/Photos/Holiday.JPG", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(KESTFStat(fd, KESTST_STAT | KESTST_IS_CASELESS, &st), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
}

TEST_F(SimulatedStat, CreationTimeSetByUsWinsOverTheBirthTime)
{
    const char *path = "/volume1/Photos/Holiday.JPG";
    KESTSTAT st;
    ASSERT_EQ(KESTStat(path, KESTST_CRTIME, &st), 0);
    EXPECT_GT(st.st_crtim.tv_sec, 0) << "tmpfs records a birth time";
    int32_t birth = st.st_crtim.tv_sec;

    // A time before 1970 with the largest valid nanosecond part; one nanosecond more, 1000000000,
    // makes a full second and is refused below.
    KESTTIMESPEC crtime = {-5, 999999999};
    ASSERT_EQ(KESTUtime(path, &crtime), 0);
    ASSERT_EQ(KESTStat(path, KESTST_CRTIME, &st), 0);
    EXPECT_EQ(st.st_crtim.tv_sec, -5);
    EXPECT_EQ(st.st_crtim.tv_nsec, 999999999u);

    KESTTIMESPEC bad = {1, 1000000000u};
    EXPECT_EQ(KESTUtime(path, &bad), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(KESTUtime("/volume1/none", &crtime), -1);
    EXPECT_EQ(errno, ENOENT);

    // An attribute we cannot read as ours counts as none.
    for (const char *garbage : {"12", "12.x", "12.5 ", "1.1000000000", ""}) {
        SCOPED_TRACE(garbage);
        // The attribute holds seconds, a dot and nanoseconds. "12" lacks the dot, "12.5 " has a
        // trailing space and "1.1000000000" exceeds the nanosecond range. Flag 0 creates or
        // replaces, so each round overwrites the last value.
        ASSERT_EQ(setxattr(path, "trusted.kest.crtime", garbage, strlen(garbage), 0), 0);
        ASSERT_EQ(KESTStat(path, KESTST_CRTIME, &st), 0);
        EXPECT_EQ(st.st_crtim.tv_sec, birth);
    }
}

TEST_F(SimulatedStat, LinkAndDescriptorFormsReadTheirOwnCreationTime)
{
    ASSERT_EQ(symlink("Photos/Holiday.JPG", "/volume1/link"), 0);
    KESTTIMESPEC target = {1000, 0};
    ASSERT_EQ(KESTUtime("/volume1/link", &target), 0);  // follows the link
    // lsetxattr writes to the link itself, giving it a time apart from its target's. The length 14
    // is four digits, the dot and nine digits.
    ASSERT_EQ(lsetxattr("/volume1/link", "trusted.kest.crtime", "2000.000000000", 14, 0), 0);

    KESTSTAT st;
    ASSERT_EQ(KESTStat("/volume1/link", KESTST_CRTIME, &st), 0);
    EXPECT_EQ(st.st_crtim.tv_sec, 1000);
    ASSERT_EQ(KESTLStat("/volume1/link", KESTST_CRTIME, &st), 0);
    EXPECT_EQ(st.st_crtim.tv_sec, 2000);
    int fd = open("/volume1/link", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // open followed the link, so the descriptor gives the target's time, 1000, and its inode.
    ASSERT_EQ(KESTFStat(fd, KESTST_CRTIME | KESTST_STAT, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_crtim.tv_sec, 1000);
    EXPECT_EQ(st.st_ino, real_.st_ino);
}
