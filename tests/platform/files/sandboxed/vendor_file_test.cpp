// The SMB attributes of files and the share-folder call, as the simulated
// vendor calls keep them.

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_platform_stat.h"
#include "plat_fs_sim.h"
#include "plat_vendor_file.h"
#include "sandbox/run_program.h"
#include "support/appliance/appliance.h"

namespace {

uint32_t Bits(const char *path, unsigned flags = KESTST_STAT | KESTST_SMB_ATTR)
{
    KESTSTAT st;
    EXPECT_EQ(KESTStat(path, flags, &st), 0) << path;
    return st.st_smb_attr;
}

// Read-only access is enough for the commands, and it lets the same helper open folders, which
// cannot be opened for writing.
int Fcntl(const char *path, int command)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    int rc = PlatSmbFcntl(fd, command);
    close(fd);
    return rc;
}

class SmbAttributes : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountImageVolume("/volume1", 16u << 20, "ext4");
        kest::test::WriteFile("/volume1/f", "data");
        ASSERT_EQ(mkdir("/volume1/d", 0755), 0);
    }
};

}  // namespace

TEST_F(SmbAttributes, EachCommandSetsItsBitOnFilesAndFolders)
{
    // The steps build on one another, so each expected value is the full set of bits so far. The
    // repeated F_CLEARSMB_ARCHIVE shows that clearing a bit already clear succeeds and changes
    // nothing.
    const struct {
        int command;
        uint32_t after;  // starting from the bits before
    } steps[] = {
        {F_SETSMB_HIDDEN, KEST_SMB_HIDDEN},
        {F_SETSMB_ARCHIVE, KEST_SMB_HIDDEN | KEST_SMB_ARCHIVE},
        {F_SETSMB_SYSTEM, KEST_SMB_HIDDEN | KEST_SMB_ARCHIVE | KEST_SMB_SYSTEM},
        {F_CLEARSMB_ARCHIVE, KEST_SMB_HIDDEN | KEST_SMB_SYSTEM},
        {F_CLEARSMB_ARCHIVE, KEST_SMB_HIDDEN | KEST_SMB_SYSTEM},
    };
    for (const char *path : {"/volume1/f", "/volume1/d"}) {
        // The folder must still start from zero after the file has gone through all its steps,
        // which shows that the bits belong to one inode and not to the volume.
        EXPECT_EQ(Bits(path), 0u) << path;
        for (const auto &step : steps) {
            SCOPED_TRACE(std::string(path) + " " + std::to_string(step.command));
            ASSERT_EQ(Fcntl(path, step.command), 0) << strerror(errno);
            EXPECT_EQ(Bits(path), step.after);
        }
    }
    // The file still carries the hidden and system bits here; without KESTST_SMB_ATTR the field
    // reads zero all the same.
    EXPECT_EQ(Bits("/volume1/f", KESTST_STAT), 0u) << "only asked for do the bits come back";
    errno = 0;
    EXPECT_EQ(Fcntl("/volume1/f", 517), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(SmbAttributes, ARenameKeepsThemACopyDoesNot)
{
    // A rename within a volume keeps the inode and what is attached to it. cp without options
    // creates a new inode and copies the data only, so the copy starts with no bits.
    ASSERT_EQ(Fcntl("/volume1/f", F_SETSMB_HIDDEN), 0);
    ASSERT_EQ(rename("/volume1/f", "/volume1/g"), 0);
    EXPECT_EQ(Bits("/volume1/g"), static_cast<uint32_t>(KEST_SMB_HIDDEN));
    ASSERT_EQ(kest::sandbox::RunProgram({"/bin/cp", "/volume1/g", "/volume1/copy"}), 0);
    EXPECT_EQ(Bits("/volume1/copy"), 0u);
}

TEST_F(SmbAttributes, ThePathCallSetsAndClearsTheHiddenBitOnly)
{
    // The system bit is set first so that both the set and the clear can be seen to leave another
    // bit alone.
    ASSERT_EQ(Fcntl("/volume1/f", F_SETSMB_SYSTEM), 0);
    ASSERT_EQ(PlatSmbHiddenSet("/volume1/f", KEST_SMB_HIDDEN_SET), 0);
    EXPECT_EQ(Bits("/volume1/f"), static_cast<uint32_t>(KEST_SMB_SYSTEM | KEST_SMB_HIDDEN));
    ASSERT_EQ(PlatSmbHiddenSet("/volume1/f", KEST_SMB_HIDDEN_CLEAR), 0);
    EXPECT_EQ(Bits("/volume1/f"), static_cast<uint32_t>(KEST_SMB_SYSTEM));

    const struct {
        const char *path;
        int operation;
        int err;
    } failures[] = {
        {"/volume1/missing", KEST_SMB_HIDDEN_SET, ENOENT},
        {"/volume1/f", 516, EINVAL},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.path);
        errno = 0;
        EXPECT_EQ(PlatSmbHiddenSet(f.path, f.operation), -1);
        EXPECT_EQ(errno, f.err);
    }
}

TEST(ShareDirCall, IsAbsentUntilAnAnswerIsSet)
{
    kest::test::MountVolume("/volume1", 4u << 20);
    errno = 0;
    EXPECT_EQ(PlatShareDirCall("/volume1/share"), -1);
    EXPECT_EQ(errno, ENOSYS);

    // An answer of zero or more is meant as the return value; a negative one is an errno, so
    // -EPERM comes back as -1 with errno EPERM.
    ASSERT_EQ(kest::fssim::SetShareDirCallAnswer(1), 0);
    EXPECT_EQ(PlatShareDirCall("/volume1/share"), 1);
    ASSERT_EQ(kest::fssim::SetShareDirCallAnswer(-EPERM), 0);
    errno = 0;
    EXPECT_EQ(PlatShareDirCall("/volume1/other"), -1);
    EXPECT_EQ(errno, EPERM);
    // Three calls leave two entries: the one refused with EPERM is listed, while the two for
    // "/volume1/share" give a single entry, as the first came before an answer was set.
    EXPECT_EQ(kest::fssim::ShareDirCalls(),
              (std::vector<std::string>{"/volume1/share", "/volume1/other"}));
}
