// The markers of the folders a folder-based backup archived, swept
// (tree_sweep.h): the backup folder, its "@app" and the archived folders are
// the users' of the share, who may swap any of them, at every step of the
// migration's walk, for a link to root's folder or to another user's. No
// marker is made and no database read outside the backup's own folders.

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_share.h"
#include "migration_steps.h"
#include "support/appliance/appliance.h"
#include "support/appliance/tree_sweep.h"
#include "support/appliance/tree_sweep_hook.h"

TEST(FolderBackupMarkerSweep, TheArchivedFoldersGetTheirMarkersOnly)
{
    ASSERT_EQ(mkdir("/volume1", 0755), 0);
    // The accounts the share database is built with.
    kest::test::WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
    kest::test::WriteFile("/etc/shadow", "root:*:18000:0:99999:7:::\n", 0600);
    kest::test::WriteFile("/etc/group", "users:x:100:\n");
    kest::test::WriteFile("/etc/group_desc", "users:Every user\n");
    kest::test::WriteFile("/etc/kestuser.conf", "");
    kest::test::WriteFile("/etc/kestappprivilege.conf", "");
    kest::test::WriteFile("/usr/kest/etc/private/smbpasswd", "", 0600);
    kest::test::WriteFile(
        KEST_SMB_CONF, "[global]\n\tworkgroup = WORKGROUP\n[backup]\n\tpath = /volume1/backup\n");
    // The archive names a folder by the canary folder's name.
    ASSERT_EQ(system("sqlite3 /root/archive.db \"create table share_archive_tb (path text, added "
                     "integer); insert into share_archive_tb values ('/volume1/data/profile.d', "
                     "1);\""),
              0);
    const std::string archive = kest::test::ReadFile("/root/archive.db");
    const kest::test::UserTree tree = {
        {"@app", "data", "data/profile.d"},
        {{"kestbkpinfo.db", "the backup's information\n"},
         {"@app/_Kest_NetShareArchive.db", archive},
         {"data/profile.d/a.sh", "the user's backed up script\n"}},
    };
    const std::string share = "/volume1/backup";
    const std::string job = share + "/job1";
    std::vector<std::string> folders = {job};
    for (const std::string &folder : tree.folders) {
        folders.push_back(job + "/" + folder);
    }
    auto lay = [&] {
        kest::test::LayUserTree(share, {});
        ASSERT_EQ(chown(share.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(share.c_str(), 0777), 0);
        kest::test::LayUserTree(job, tree);
    };
    kest::test::InstallTreeSweepHook();
    kest::test::RunTreeSweep(
        {"folder backup markers", lay, MarkFolderBaseBkp, {job}, folders, tree, {job}});
    EXPECT_GT(kest::test::TreeSweepRuns(), 10u);
    kest::test::RemoveTreeSweepHook();
    // Without a swap the marker is made where it belongs.
    lay();
    EXPECT_EQ(MarkFolderBaseBkp(), 0);
    struct stat st = {};
    ASSERT_EQ(lstat((job + "/data/profile.d/.MetaUpdate").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777u);
}
