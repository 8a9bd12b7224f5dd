// Share deletion with and without its data, the mounts left inside a share,
// the copy destinations, and the data mover's database folder; the share-
// to-share hooks of changes and deletions.

#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_mresult.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "support/appliance/appliance.h"
#include "support/stand-ins/standin_calls.h"
#include "support/stand-ins/standin_plugin.h"
#include "support/harness/syslog_capture.h"
#include "sandbox/mounts.h"

using namespace kest::test::change_tests;

namespace {

// Deletes shares of a sandboxed appliance by name and checks the code given for each name, the
// stored configuration, the files and mounts left on disk, and the recorded plugin, service and
// tool runs. The fixtures build on one another: the base one lays three plain shares, the next
// adds an unlocked encrypted share, and a parameterized one repeats its deletion with data kept or
// cleaned, on a writable or read-only volume. Configuration and files are laid before Build, and
// codes are read after a deletion has filled the shared result. Two tests go past deletion, to a
// database folder's move and the share-to-share hooks.
const std::string kConf = kGlobalConf +
                          "[Data]\n\tpath=/volume1/Data\n"
                          "[Inner]\n\tpath=/volume1/Data/deep/Inner\n"
                          "[Other]\n\tpath=/volume1/Other\n";

// Inner lies two folders down in Data's tree, so cleaning Inner must leave Data's own files alone.
// Other has no share inside or around it.
class ShareDelete : public kest::test::ShareChangeTest {
protected:
    void SetUp() override
    {
        ShareChangeTest::SetUp();
        WriteConf(kConf);
        WriteFile("/volume1/Data/a.txt", "alpha");
        WriteFile("/volume1/Data/deep/Inner/i.txt", "inner");
        WriteFile("/volume1/Other/o.txt", "other");
        Build();
        result = QLIBCMResultAlloc();
    }
    void TearDown() override
    {
        // The result belongs to the fixture, so tests read codes from it without freeing it.
        QLIBCMResultFree(result);
        ShareChangeTest::TearDown();
    }

    // Takes the address of result, so the callee may replace the pointer; reach codes through the
    // member and not through a saved copy. The cast is needed because a const vector yields
    // pointers that the C signature does not accept.
    int Delete(const std::vector<const char *> &names, int clean)
    {
        return KESTShareDelete(const_cast<const char **>(names.data()),
                               static_cast<int>(names.size()), clean, &result);
    }
    // The index follows the order of the names given to Delete, and nothing checks it: after
    // Delete({"Missing", "Other"}, 0), Code(0) is for Missing and Code(1) for Other.
    int Code(int i) { return QLIBCMResultCoreErrorsGet(result)[i]; }

    PQLIBMRESULT result = nullptr;
};

TEST_F(ShareDelete, TheFirstOfTwoNotStored)
{
    // One name that can be deleted is enough for a return of 0; the failure of the other shows in
    // its own code. With no name found, the return is -1, as checked at the end.
    ASSERT_EQ(Delete({"Missing", "Other"}, 0), 0);
    EXPECT_EQ(Code(0), QLIB_ERR_SHARE_NOT_FOUND);
    EXPECT_EQ(Code(1), 0);
    EXPECT_EQ(ConfSections(), (Strings{"global", "Data", "Inner"}));
    EXPECT_EQ(ReadFile("/volume1/Other/o.txt"), "other") << "the data kept";
    Strings runs = kest::test::PluginRuns();
    ASSERT_EQ(runs.size(), 2u);
    // The post run comes second and is told the outcome per name in hex, while RESULT speaks for
    // the whole call: 0 here, although the first name failed.
    EXPECT_EQ(runs[1],
              "hook --post NITEMS=2 CLEAN_DATA=0 SHARE_NAME_1=Missing SHARE_OP_RESULT_1=0x1400 "
              "SHARE_NAME_2=Other SHARE_OP_RESULT_2=0x0000 RESULT=0");
    EXPECT_EQ(Delete({"Missing"}, 0), -1) << "nothing found: nothing runs";
    EXPECT_EQ(kest::test::PluginRuns().size(), 2u);
}

TEST_F(ShareDelete, CleanDataParksAndRemovesANestedShare)
{
    ASSERT_EQ(Delete({"Inner"}, 1), 0) << std::hex << QLIBCErrGet();
    EXPECT_FALSE(Exists("/volume1/Data/deep/Inner"));
    // The parking place repeats the share's path below the volume: /volume1/Data/deep/Inner goes
    // under /volume1/@tmp/Data/deep. The parked folder is removed afterwards, but the parents made
    // for it stay.
    EXPECT_EQ(Tree("/volume1/@tmp"), (Strings{"Data", "Data/deep"}))
        << "parked below @tmp, then removed";
    EXPECT_EQ(ReadFile("/volume1/Data/a.txt"), "alpha");
    EXPECT_EQ(ConfPath("Inner"), "<absent>");
}

TEST_F(ShareDelete, AMountLeftInsideKeepsTheShareAndItsData)
{
    // A separate 1 MiB volume is mounted inside the share. Cleaning is asked for below, so a
    // deletion that missed the mount would take the files of both volumes.
    kest::test::MountVolume("/volume1/Other/mnt", 1u << 20);
    WriteFile("/volume1/Other/mnt/m.txt", "mounted");
    EXPECT_EQ(Delete({"Other"}, 1), -1);
    EXPECT_EQ(Code(0), QLIB_ERR_SHARE_MOUNTED);
    EXPECT_EQ(ReadFile("/volume1/Other/mnt/m.txt"), "mounted");
    EXPECT_EQ(ReadFile("/volume1/Other/o.txt"), "other");
    EXPECT_EQ(ConfPath("Other"), "/volume1/Other");
}

TEST_F(ShareDelete, FollowUpsOfADeletedShare)
{
    kest::test::WriteDefaults({"sdcopy", "usbcopy"});
    // OTHER differs from the share's name in case and must still match. The USB folder names Data
    // and serves as the control: deleting Other must not touch it.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"sdcopyfolder", "Other"},
                                                     {"usbcopyfolder", "Data"},
                                                     {"ftpanonymousroot", "OTHER"},
                                                     {"ftpanonymouschroot", "yes"}});
    ASSERT_EQ(Delete({"Other"}, 0), 0);
    // Checks just that the deleted name is gone, leaving open which folder takes its place.
    EXPECT_NE(SettingValue("/etc/kestinfo.conf", "sdcopyfolder"), "Other");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "usbcopyfolder"), "Data");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "ftpanonymousroot"), "");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "ftpanonymouschroot"), "no");
    EXPECT_EQ(ServiceCalls(), Strings{"tmdel Other"});
}

TEST_F(ShareDelete, ADatabaseFolderMovesWithoutItsAcl)
{
    WriteFile("/volume1/@database/mysql/db.frm", "table");
    ASSERT_EQ(KESTShareMove("/volume1/@database/mysql", "/volume2/@database/mysql",
                            KEST_SHARE_MOVE_ALL, nullptr),
              0)
        << std::hex << QLIBCErrGet();
    struct stat st;
    ASSERT_EQ(stat("/volume2/@database/mysql", &st), 0);
    // The mask keeps the set-id and sticky bits too, so a stray one would fail the check. The
    // parent @database, made on the new volume by the move, must be as closed as the folder
    // itself.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat("/volume2/@database", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(ReadFile("/volume2/@database/mysql/db.frm"), "table");
    EXPECT_FALSE(Exists("/volume1/@database/mysql"));
    // An ACL copy would show as a tool call with -copy, as it does when a share is moved.
    for (const std::string &call : kest::test::StandInCalls()) {
        EXPECT_EQ(call.find("-copy"), std::string::npos) << call;
    }
    EXPECT_EQ(KESTShareMove("/volume1/x", "/volume2/x", 5, nullptr), -1);
}

// An unlocked encrypted share whose key file has a backup.
class EncryptedShareDelete : public ShareDelete {
protected:
    void SetUp() override
    {
        ShareDelete::SetUp();
        // The plain shares are written again in front of the encrypted one, so that they are still
        // stored when Build runs a second time.
        WriteConf(std::string(kConf) + "[secret]\n\tpath=/volume1/secret\n\tencryption=show\n");
        // The folder between the @ signs holds the stored data, and the plain one is where it is
        // mounted once unlocked. Both must exist before the unlock.
        kest::sandbox::MakeDirs("/volume1/@secret@");
        kest::sandbox::MakeDirs("/volume1/secret");
        Build();
        WriteKey("secret", "pass");
        KEST_SHARE_ENC_CTX ctx = Ctx("secret", "pass", KEST_SHARE_KEY_PLAIN);
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0)
            << std::hex << QLIBCErrGet();
        WriteFile("/volume1/secret/doc.txt", "ciphertext");
        key = ReadFile(kKey);
        char found[256];
        ASSERT_EQ(
            KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, "secret", found, sizeof found),
            1);
        // The search gives a bare file name, so the folder is put in front to make a path.
        backup = std::string(KEST_SHARE_ENC_KEY_DIR) + "/" + found;
    }

    // The key folder's files other than the share's key and its backup.
    Strings KeptKeys() const
    {
        Strings kept;
        for (const std::string &name : Tree(KEST_SHARE_ENC_KEY_DIR)) {
            // Tree gives names relative to the folder, while kKey and backup are full paths. The
            // folder spelled here must stay equal to KEST_SHARE_ENC_KEY_DIR, or the backup would
            // be counted as a kept key.
            if ("/usr/kest/etc/.encrypt/" + name != kKey &&
                "/usr/kest/etc/.encrypt/" + name != backup) {
                kept.push_back(name);
            }
        }
        return kept;
    }

    static constexpr const char *kKey = "/usr/kest/etc/.encrypt/secret";
    std::string key;
    std::string backup;
};

// The code expected for the share also settles the return of the call: with a single name, 0 gives
// 0 and any other code gives -1.
struct DeleteCase {
    const char *name;
    int clean;
    bool readOnly;
    int code;
};

class EncryptedDeleteCases : public EncryptedShareDelete,
                             public testing::WithParamInterface<DeleteCase> {};

TEST_P(EncryptedDeleteCases, TheDataGoesBeforeItsKey)
{
    const DeleteCase &c = GetParam();
    if (c.readOnly) {
        kest::test::RemountVolume("/volume1", true);
    }
    EXPECT_EQ(Delete({"secret"}, c.clean), c.code == 0 ? 0 : -1);
    EXPECT_EQ(Code(0), c.code) << std::hex << Code(0);
    if (c.readOnly) {
        kest::test::RemountVolume("/volume1", false);
        EXPECT_EQ(ConfPath("secret"), "/volume1/secret") << "the share stays as it was";
        // The failed deletion must end with the share mounted, its key and backup in place, and no
        // extra key file left behind.
        EXPECT_TRUE(Mounted("/volume1/secret")) << "unlocked again";
        EXPECT_EQ(ReadFile("/volume1/@secret@/doc.txt"), "ciphertext");
        EXPECT_EQ(ReadFile(kKey), key);
        EXPECT_TRUE(Exists(backup));
        EXPECT_EQ(KeptKeys(), Strings{});
        return;
    }
    EXPECT_EQ(ConfPath("secret"), "<absent>");
    EXPECT_FALSE(Mounted("/volume1/secret"));
    EXPECT_FALSE(Exists("/volume1/@secret@"));
    EXPECT_FALSE(Exists(kKey));
    EXPECT_FALSE(Exists(backup)) << "no new share of the name takes it";
    Strings kept = KeptKeys();
    if (c.clean == 1) {
        EXPECT_FALSE(Exists("/volume1/secret"));
        EXPECT_EQ(Tree("/volume1/@tmp"), Strings{});
        EXPECT_EQ(kept, Strings{});
        return;
    }
    // With the data kept, it now lies in an ordinary folder at the share's path, with nothing
    // mounted there.
    EXPECT_EQ(ReadFile("/volume1/secret/doc.txt"), "ciphertext") << "the data in the share's place";
    ASSERT_EQ(kept.size(), 1u);
    // A match at position 0 means the name starts with @secret@. The rest of the name is not
    // fixed, so the expected log line below is built from the name found.
    EXPECT_EQ(kept[0].rfind("@secret@", 0), 0u) << kept[0];
    EXPECT_EQ(ReadFile("/usr/kest/etc/.encrypt/" + kept[0]), key) << "its key kept with it";
    EXPECT_TRUE(kest::test::SyslogLike(LOG_WARNING,
                                       "share_enc_dissolve.cpp:%d the key of the data in "
                                       "[/volume1/secret] is kept in [/usr/kest/etc/.encrypt/" +
                                           kept[0] + "]"));
}

// The same read-only volume gives different codes: keeping the data fails as a move, cleaning it
// as a read-only error. The case names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Deletion, EncryptedDeleteCases,
                         testing::Values(DeleteCase{"KeepWritable", 0, false, 0},
                                         DeleteCase{"CleanWritable", 1, false, 0},
                                         DeleteCase{"KeepReadOnly", 0, true, QLIB_ERR_MOVE_FAILED},
                                         DeleteCase{"CleanReadOnly", 1, true, QLIB_ERR_READ_ONLY}),
                         [](const testing::TestParamInfo<DeleteCase> &info) {
                             return info.param.name;
                         });

TEST_F(EncryptedShareDelete, ADissolutionThatCannotPlaceTheDataKeepsTheKey)
{
    KESTSHARE *share = Get("secret");
    KEST_SHARE_ENC_CTX ctx = Ctx("secret");
    ctx.pShare = share;
    kest::test::RemountVolume("/volume1", true);
    // Calls the dissolution directly, without the deletion around it, so the mount, key and backup
    // checked below are its own doing.
    EXPECT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_DISSOLVE_REMOVE, &ctx), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_READ_ONLY);
    kest::test::RemountVolume("/volume1", false);
    EXPECT_TRUE(Mounted("/volume1/secret"));
    EXPECT_EQ(ReadFile(kKey), key);
    EXPECT_TRUE(Exists(backup));
    KESTShareFree(share);
}

TEST_F(ShareDelete, ShareToShareHooks)
{
    KESTSHARE *data = Get("Data");
    KESTSHARE *moved = NewShare("Media", "/volume2/Media");
    KESTSHARE *renamed = NewShare("Media", "/volume1/Data");
    // Records the calls of a single update, so earlier ones do not show up in a later comparison.
    auto s2s = [](const KESTSHARE *a, const KESTSHARE *b) {
        return kest::test::StandInCallsDuring(
            [&] { EXPECT_EQ(KESTS2SWatchedShareUpdate(a, b), 0); });
    };
    EXPECT_EQ(s2s(data, moved), Strings{}) << "without support_s2s";
    kest::test::WriteDefaults({"support_s2s"});
    // A new path is handled as a removal under the old name and path, then an addition with both
    // names. The removal ends in 0 here and in 1 when the share is deleted, as the last check
    // shows.
    EXPECT_EQ(s2s(data, moved),
              (Strings{"/usr/kest/bin/s2s_rmWatchedShare Data /volume1/Data 0 0",
                       "/usr/kest/bin/s2s_addWatchedShare Data Media /volume2/Media 0"}));
    EXPECT_EQ(s2s(data, renamed), Strings{}) << "same location";
    // The path is still the same, so the added flag alone brings the call, which carries the new
    // name.
    renamed->flags |= KEST_SHARE_AUTODECRYPT;
    EXPECT_EQ(s2s(data, renamed), Strings{"/usr/kest/bin/s2s_syncShareRealtimeTask Media"});
    WriteFile(kest::test::kS2SFails, "");
    EXPECT_EQ(KESTS2SWatchedShareUpdate(data, moved), -1);
    EXPECT_EQ(KESTS2SWatchedShareDelete(data), -1);
    unlink(kest::test::kS2SFails.c_str());
    EXPECT_EQ(
        kest::test::StandInCallsDuring([&] { EXPECT_EQ(KESTS2SWatchedShareDelete(data), 0); }),
        Strings{"/usr/kest/bin/s2s_rmWatchedShare Data /volume1/Data 0 1"});
    KESTShareFree(data);
    KESTShareFree(moved);
    KESTShareFree(renamed);
}

}  // namespace
