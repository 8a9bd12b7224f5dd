// The share folders root removes, makes ready or clears the archive bit of,
// when a share's user has put a link on the way or at the name: nothing the
// link leads to is removed, made in or changed, and the call says so.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_file_copy.h"
#include "kest_platform_stat.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "share-changes/share_folder.h"
#include "support/appliance/appliance.h"
#include "support/harness/syslog_capture.h"
#include "unique_fd.h"

using kest::test::WriteFile;

namespace {

// Root's folder the links lead to, with a folder and a file in it.
constexpr const char *kRootsFolder = "/etc/kest-share-root";

// Root's folder, entry by entry, with its SMB bits.
std::vector<std::string> RootsFolder()
{
    std::vector<std::string> lines;
    for (const char *name : {"", "/d", "/d/f", "/stage"}) {
        const std::string path = std::string(kRootsFolder) + name;
        struct stat st = {};
        KESTSTAT kest = {};
        bool there = lstat(path.c_str(), &st) == 0;
        long bits = there && KESTLStat(path.c_str(), KESTST_SMB_ATTR, &kest) == 0
                        ? static_cast<long>(kest.st_smb_attr)
                        : -1;
        lines.push_back(path + (there ? "" : " missing") + " " + std::to_string(st.st_ino) + " " +
                        std::to_string(st.st_ctim.tv_nsec) + " bits " + std::to_string(bits));
    }
    return lines;
}

class ShareUsersLinks : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::MountVolume("/volume1", 16u << 20);
        WriteFile(std::string(kRootsFolder) + "/d/f", "root's", 0600);
        ASSERT_EQ(mkdir("/volume1/share", 0777), 0);
        ASSERT_EQ(chmod("/volume1/share", 0777), 0);
    }
};

}  // namespace

TEST_F(ShareUsersLinks, NothingALinkLeadsToIsRemovedMadeOrChanged)
{
    struct Case {
        const char *what;
        const char *link;  // laid in the share, to root's folder
        int (*call)();
        int result;
        int code;  // the error state after it; 0 not checked
    };
    const Case cases[] = {
        {"a folder removed below a link", "/volume1/share/u",
         [] { return SHAREIRemoveDir("/volume1/share/u/d", KEST_SHARE_DIR_REMOVE); }, 1,
         QLIB_ERR_WRITE_FAILED},
        {"a link removed as the folder", "/volume1/share/u",
         [] { return SHAREIRemoveDir("/volume1/share/u", KEST_SHARE_DIR_REMOVE); }, 1, 0},
        {"a destination made below a link", "/volume1/share/u",
         [] { return ShareSetDestFolder("/volume1/share/u/stage", 1, 0777); }, -1,
         QLIB_ERR_MKDIR_FAILED},
        {"a destination kept that is a link", "/volume1/share/stage",
         [] { return ShareSetDestFolder("/volume1/share/stage", 1, 0777); }, -1,
         QLIB_ERR_MKDIR_FAILED},
        {"a destination made afresh that is a link", "/volume1/share/stage",
         [] { return ShareSetDestFolder("/volume1/share/stage", 0, 0777); }, -1,
         QLIB_ERR_MKDIR_FAILED},
        {"a folder's archive bit below a link", "/volume1/share/u",
         [] { return KESTBackupCleanDirArchiveBit("/volume1/share/u/d"); }, -1,
         QLIB_ERR_OPEN_FAILED},
        {"a file's archive bit below a link", "/volume1/share/u",
         [] { return KESTBackupCleanFileArchiveBit("/volume1/share/u/d/f"); }, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Root's folder and file with their archive bit set.
        for (const char *name : {"/d", "/d/f"}) {
            kest::base::UniqueFd fd(
                open((std::string(kRootsFolder) + name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(fd.Valid());
            ASSERT_EQ(PlatSmbFcntl(fd.Get(), F_SETSMB_ARCHIVE), 0);
        }
        const std::vector<std::string> before = RootsFolder();
        ASSERT_EQ(symlink(kRootsFolder, c.link), 0);
        ASSERT_EQ(lchown(c.link, 1025, 100), 0);
        const size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
        QLIBCErrSetCode(0);
        EXPECT_EQ(c.call(), c.result);
        if (c.code != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
        EXPECT_EQ(RootsFolder(), before) << "root's folder as it was";
        if (c.result != 1 || c.code != 0) {
            EXPECT_GT(kest::test::SyslogTexts(LOG_ERR).size(), logged) << "and logged";
        }
        unlink(c.link);
    }
}
