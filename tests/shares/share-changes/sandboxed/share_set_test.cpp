// Share creation and change: a new folder, renames that carry the settings
// keys, NFS rules and metadata, moves to another volume through "@tmp", the
// faults that must leave share, data and smb.conf as they were, and the
// plugin scripts around each change.

#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "kest_nfs.h"
#include "kest_share_change.h"
#include "qlib_err.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "support/harness/capabilities.h"
#include "support/harness/syslog_capture.h"
#include "support/stand-ins/standin_plugin.h"
#include "shares/sandboxed/remove_paths.h"

using namespace kest::test::change_tests;

namespace {

// Data is the share most tests change. Other stands beside it so that a change that touches the
// wrong section, or reorders the sections, shows in the lists compared later.
const std::string kConf = kGlobalConf +
                          "[Data]\n\tpath=/volume1/Data\n"
                          "[Other]\n\tpath=/volume1/Other\n";

// Each test starts from the same two plain shares on /volume1, with smb.conf and the folders on
// disk agreeing, so a test can compare any later state with these names and contents.
class ShareSet : public kest::test::ShareChangeTest {
protected:
    void SetUp() override
    {
        ShareChangeTest::SetUp();
        // smb.conf and the folders are laid before Build, so the shares it works from already have
        // their data in place.
        WriteConf(kConf);
        WriteFile("/volume1/Data/a.txt", "alpha");
        WriteFile("/volume1/Data/sub/b.txt", "beta");
        // The metadata lies inside the share's own folder, so it has to travel with the data: the
        // rename and the volume move both look for it at the new place.
        WriteFile("/volume1/Data/@eaDir/a.txt@KestEAStream", "meta");
        WriteFile("/volume1/Other/o.txt", "other");
        Build();
    }
};

TEST_F(ShareSet, CreationMakesTheFolderInPlaceOfAFile)
{
    struct Case {
        const char *name;
        const char *before;  // "file", "dir" or "none"
    };
    // Each round takes its own name, so what one leaves in smb.conf or on the volume cannot decide
    // the next.
    for (const Case &c : {Case{"New1", "none"}, Case{"New2", "file"}, Case{"New3", "dir"}}) {
        SCOPED_TRACE(c.name);
        std::string path = std::string("/volume1/") + c.name;
        if (std::string(c.before) == "file") {
            WriteFile(path, "in the way");
        } else if (std::string(c.before) == "dir") {
            WriteFile(path + "/kept.txt", "kept");
        }
        // A null old name asks for a creation; the other tests pass the present name to change a
        // share.
        ASSERT_EQ(Set(nullptr, c.name, path), 0) << std::hex << QLIBCErrGet();
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(ConfPath(c.name), path);
        // kept.txt is laid only in the "dir" round: a folder already there is taken over with its
        // contents, while a file in the way gives place to a new folder.
        EXPECT_EQ(Exists(path + "/kept.txt"), std::string(c.before) == "dir");
    }
    // The path is free and only the name collides, "data" with "Data", so the refusal can come
    // from nothing but the name compared without regard to case.
    EXPECT_EQ(Set(nullptr, "data", "/volume1/data2"), -1) << "the name is taken in any case";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_DB_SET);
    // This record is built by hand on the stack and handed straight to KESTShareSet. Its strings
    // are local arrays, so it must not go to KESTShareFree.
    KESTSHARE bad = {};
    char name[] = "Bad";
    char path[] = "/volume1/../x";
    char empty[] = "";
    bad.szName = name;
    bad.szPath = path;
    bad.szComment = bad.szInvalidUsers = bad.szWriteList = bad.szReadList = empty;
    EXPECT_EQ(KESTShareSet(nullptr, &bad, nullptr), -1) << "a record the database refuses";
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_ON_VOLUME);
    // "/volume1/../x" begins like a volume path but resolves to /x, so a folder made before the
    // refusal would appear there.
    EXPECT_FALSE(Exists("/x"));
}

// A user who may write a share lays a link where an administrator will
// create a share: root's folder it leads to keeps its mode, nothing is made
// there, and the share is not stored at the link.
TEST_F(ShareSet, ANewShareAtAUsersLinkIsRefused)
{
    const std::string roots = "/etc/kest-roots";
    ASSERT_EQ(mkdir(roots.c_str(), 0700), 0);
    ASSERT_EQ(chmod("/volume1/Data", 0777), 0);
    struct Case {
        const char *what;
        const char *link;
        const char *target;
        const char *path;
        uint32_t flags;
    };
    // The second target does not exist, so a creation that followed the link would make it. The
    // third link is a parent of the path, so following it would make Nested1 inside root's folder.
    // In the fourth the share's path itself is free, and only the encryption flag brings the lower
    // folder @Nested1@ into play.
    const Case cases[] = {
        {"a link at the name", "/volume1/Data/Nested1", "/etc/kest-roots", "/volume1/Data/Nested1",
         0},
        {"a link to nothing yet", "/volume1/Data/Nested1", "/etc/kest-roots/new",
         "/volume1/Data/Nested1", 0},
        {"a link on the way", "/volume1/Data/u", "/etc/kest-roots", "/volume1/Data/u/Nested1", 0},
        {"a link at the encrypted share's lower folder", "/volume1/Data/@Nested1@",
         "/etc/kest-roots", "/volume1/Data/Nested1", KEST_SHARE_ENC_DECRYPTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(symlink(c.target, c.link), 0);
        // lchown gives the link itself to the user; chown would follow it, handing over root's
        // folder or failing on the target that does not exist.
        ASSERT_EQ(lchown(c.link, 1025, 100), 0);
        // Counted anew each round, so an error logged for an earlier case cannot pass for this
        // one.
        const size_t logged = kest::test::SyslogTexts(LOG_ERR).size();
        EXPECT_EQ(Set(nullptr, "Nested1", c.path, c.flags), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_INVALID_PATH);
        EXPECT_GT(kest::test::SyslogTexts(LOG_ERR).size(), logged) << "and logged";
        struct stat st = {};
        ASSERT_EQ(lstat(roots.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(Exists(roots + "/new"));
        EXPECT_FALSE(Exists(roots + "/Nested1"));
        EXPECT_EQ(ConfPath("Nested1"), "<absent>");
        // The first two cases use the same link path, and symlink fails on a name that exists.
        ASSERT_EQ(unlink(c.link), 0);
    }
    // The same name as a folder of the share's own is a share.
    rmdir("/volume1/Data/Nested1");
    // Same name and path as the refused rounds, now without a link: the refusals came from the
    // links, not from a share nested in another's folder.
    ASSERT_EQ(Set(nullptr, "Nested1", "/volume1/Data/Nested1"), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(ConfPath("Nested1"), "/volume1/Data/Nested1");
}

TEST_F(ShareSet, ACaseOnlyRenameKeepsItsKey)
{
    ASSERT_EQ(Set("Data", "data", "/volume1/Data"), 0) << std::hex << QLIBCErrGet();
    // The renamed section keeps its place before Other, and no second section is left under the
    // old spelling.
    EXPECT_EQ(ConfSections(), (Strings{"global", "data", "Other"}));
    EXPECT_EQ(Enum(KEST_SHARE_TYPE_ALL), (Strings{"data", "Other"}));
    EXPECT_EQ(ReadFile("/volume1/Data/a.txt"), "alpha");
    // An old name that no share has is an error; it does not turn into a creation.
    EXPECT_EQ(Set("Gone", "Gone", "/volume1/Data"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_NOT_FOUND);
}

TEST_F(ShareSet, ARenameCarriesKeysRulesAndMetadata)
{
    kest::test::WriteDefaults({"supportNFS", "sdcopy"});
    // The values differ in case, "Data" and "DATA", yet all three must read "Media" afterwards:
    // the share's name is matched without regard to case.
    kest::test::WriteSettings(
        "/etc/kestinfo.conf",
        {{"defshare", "Data"}, {"ftpanonymousroot", "DATA"}, {"sdcopyfolder", "Data"}});
    WriteFile(KEST_NFS_EXPORTS, "/volume1/Data\t10.0.0.0/8(rw,sync,no_root_squash)\n");
    ASSERT_EQ(Set("Data", "Media", "/volume1/Media"), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(ConfPath("Media"), "/volume1/Media");
    EXPECT_EQ(ConfPath("Data"), "<absent>");
    EXPECT_EQ(ReadFile("/volume1/Media/sub/b.txt"), "beta");
    EXPECT_FALSE(Exists("/volume1/Data"));
    EXPECT_EQ(ReadFile("/volume1/Media/@eaDir/a.txt@KestEAStream"), "meta");
    for (const char *key : {"defshare", "ftpanonymousroot", "sdcopyfolder"}) {
        EXPECT_EQ(SettingValue("/etc/kestinfo.conf", key), "Media") << key;
    }
    EXPECT_NE(ReadFile(KEST_NFS_EXPORTS).find("/volume1/Media"), std::string::npos);
    EXPECT_EQ(ReadFile(KEST_NFS_EXPORTS).find("/volume1/Data"), std::string::npos);
    // The whole list is compared, so a rename within the volume makes these two calls in this
    // order and no "reload", unlike a move to another volume.
    Strings expected = {"update Data Media /volume1/Media", "tmset Data Media"};
    EXPECT_EQ(ServiceCalls(), expected);

    // Another share's rename leaves the keys; an absent default is written.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"ftpanonymousroot", "Media"}});
    // The settings now lack defshare, and the renamed share is not the one ftpanonymousroot names:
    // the first comes back as "public", the second stays.
    ASSERT_EQ(Set("Other", "Other2", "/volume1/Other2"), 0);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "defshare"), "public");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "ftpanonymousroot"), "Media");
}

TEST_F(ShareSet, AMoveToAnotherVolumeCopiesThroughTmp)
{
    kest::test::WriteDefaults({"supportNFS"});
    WriteFile(KEST_NFS_EXPORTS, "/volume1/Data\t10.0.0.0/8(rw,sync,no_root_squash)\n");
    ASSERT_EQ(Set("Data", "Data", "/volume2/Data"), 0) << std::hex << QLIBCErrGet();
    // The full tree is compared, so a file lost and a file too many both fail.
    EXPECT_EQ(Tree("/volume2/Data"),
              (Strings{"@eaDir", "@eaDir/a.txt@KestEAStream", "a.txt", "sub", "sub/b.txt"}));
    EXPECT_FALSE(Exists("/volume1/Data"));
    EXPECT_EQ(Tree("/volume2/@tmp"), Strings{});
    EXPECT_EQ(ConfPath("Data"), "/volume2/Data");
    EXPECT_NE(ReadFile(KEST_NFS_EXPORTS).find("/volume2/Data"), std::string::npos);
    EXPECT_EQ(ServiceCalls().front(), "reload") << "clients held off while the data moved";
}

TEST_F(ShareSet, AMoveOntoAFolderInUseTouchesNothing)
{
    WriteFile("/volume2/Data/theirs.txt", "theirs");
    EXPECT_EQ(Set("Data", "Data", "/volume2/Data"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_DESTINATION_EXISTS);
    EXPECT_EQ(ReadFile("/volume2/Data/theirs.txt"), "theirs");
    EXPECT_EQ(ReadFile("/volume1/Data/a.txt"), "alpha");
    EXPECT_EQ(ConfPath("Data"), "/volume1/Data");
    // A move that goes ahead starts with "reload", so an empty list shows that the destination was
    // checked before clients were held off.
    EXPECT_EQ(ServiceCalls(), Strings{}) << "not even forbidden";
}

TEST_F(ShareSet, FaultsLeaveShareDataAndConfAsBefore)
{
    // The staged copy held in place, so that it cannot be renamed.
    kest::test::onShareUpdate = [] {
        // A folder bound onto itself becomes a mount point, which rename refuses while its files
        // can still be read. The hook runs during the change, once the staged copy exists.
        ASSERT_EQ(mount("/volume2/@tmp/Data", "/volume2/@tmp/Data", nullptr, MS_BIND, nullptr), 0);
    };
    EXPECT_EQ(Set("Data", "Data", "/volume2/Data"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_MOVE_FAILED);
    EXPECT_EQ(ReadFile("/volume1/Data/sub/b.txt"), "beta");
    EXPECT_EQ(ReadFile("/volume2/@tmp/Data/sub/b.txt"), "beta") << "the staged copy is kept";
    EXPECT_EQ(ConfPath("Data"), "/volume1/Data");
    // The share is forbidden while its data moves, so a failed move has to take that mark back out
    // of smb.conf.
    EXPECT_EQ(ReadFile(KEST_SMB_CONF).find("forbidden"), std::string::npos);
    // The mount goes first, since a mount point cannot be removed, and the hook is cleared so that
    // the next move does not bind again.
    umount("/volume2/@tmp/Data");
    kest::test::onShareUpdate = nullptr;
    ASSERT_TRUE(kest::test::RemovePaths({"/volume2/@tmp/Data"}));
    Strings runs = kest::test::PluginRuns();
    ASSERT_FALSE(runs.empty());
    // The post scripts run after a failed change too, and learn of it through RESULT.
    EXPECT_NE(runs.back().find("--post"), std::string::npos);
    EXPECT_NE(runs.back().find("RESULT=-1"), std::string::npos);

    // A file the copy cannot read: nothing moves.
    const std::string conf = ReadFile(KEST_SMB_CONF);
    WriteFile("/volume1/Data/secret.bin", "x", 0000);
    // Root reads files whatever their mode, so mode 0000 stops the copy only once this override is
    // dropped. It comes after the last file is laid.
    ASSERT_TRUE(kest::test::DropFileAccessOverride());
    EXPECT_EQ(Set("Data", "Data", "/volume2/Data"), -1);
    EXPECT_EQ(ConfPath("Data"), "/volume1/Data");
    EXPECT_EQ(ReadFile("/volume1/Data/sub/b.txt"), "beta");
    EXPECT_FALSE(Exists("/volume2/Data"));
    EXPECT_FALSE(Exists("/volume2/@tmp/Data"));
    // Compared as whole text, so even a forbidden mark left behind or a section rewritten
    // differently would show.
    EXPECT_EQ(ReadFile(KEST_SMB_CONF), conf);
}

TEST_F(ShareSet, PluginsSeeBothRecordsAndAFailingPreDoesNotStop)
{
    // This script answers the version query like a working plugin and exits 1 on any other call,
    // so its pre step fails.
    WriteFile("/usr/libexec/share_set/early",
              "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 2.0; exit 0; }\nexit 1\n", 0755);
    ASSERT_EQ(Set("Data", "Media", "/volume1/Media"), 0);
    EXPECT_EQ(
        kest::test::PluginRuns(),
        (Strings{
            "hook --pre ORIGIN_SHARE_NAME=Data ORIGIN_SHARE_PATH=/volume1/Data ORIGIN_SHARE_STATUS=normal "
            "SHARE_NAME=Media SHARE_PATH=/volume1/Media SHARE_STATUS=normal RESULT=0",
            "hook --post ORIGIN_SHARE_NAME=Data ORIGIN_SHARE_PATH=/volume1/Data ORIGIN_SHARE_STATUS=normal "
            "SHARE_NAME=Media SHARE_PATH=/volume1/Media SHARE_STATUS=normal RESULT=0"}));
}

TEST_F(ShareSet, RecycleBinSettersAndTheUpgrade)
{
    // No share is called HOME here; the name, in any case, leads to a setting of its own instead
    // of a share's flag.
    ASSERT_EQ(KESTShareRecycleBinSet("HOME", 1), 0);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "enable_homeshare_recyclebin"), "yes");
    EXPECT_EQ(KESTShareRecycleBinSet(nullptr, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The settings are laid afresh, without the homes key set above, so the "yes" found after the
    // upgrade comes from the upgrade. The single old switch becomes the homes setting and a flag
    // on each share, and is then removed.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"cifs_recycle_bin_enabled", "YES"}});
    ASSERT_EQ(KESTShareRecycleBinConfUpgrade(), 0);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "cifs_recycle_bin_enabled"), "(absent)");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "enable_homeshare_recyclebin"), "yes");
    for (const char *name : {"Data", "Other"}) {
        KESTSHARE *share = Get(name);
        ASSERT_NE(share, nullptr);
        EXPECT_TRUE(share->flags & KEST_SHARE_RECYCLE) << name;
        KESTShareFree(share);
    }
    ASSERT_EQ(KESTShareRecycleBinAdminOnlySet("Data", 1), 0);
    KESTSHARE *share = Get("Data");
    EXPECT_TRUE(share->flags & KEST_SHARE_RECYCLE_ADMIN);
    KESTShareFree(share);
}

}  // namespace
