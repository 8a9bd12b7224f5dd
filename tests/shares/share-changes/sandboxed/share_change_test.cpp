// A share's whole life in one sequence, and what a change does on the
// sides: the right map and the media index after a move on a model with
// expansion units, the write-bio switch of RAID 5 and 6 arrays, the file
// index told about a change (and undone after a failure), a USB share,
// failures that must leave the share as it was, the watch-post clean-up of
// a deletion, an unlocked encrypted share that changes place, and the
// recycle-bin upgrade.

#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <strings.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "share-changes/share_set_steps.h"
#include "shares/sandboxed/index_daemon.h"
#include "kest_bios.h"
#include "kest_fs.h"
#include "kest_nfs.h"
#include "kest_share_change.h"
#include "kest_share_enc.h"
#include "kest_share_index.h"
#include "plat_bios_sim.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_mresult.h"
#include "shares/sandboxed/share_change_fixture.h"
#include "shares/seam/services_calls.h"
#include "support/appliance/appliance.h"
#include "support/appliance/named_process.h"
#include "support/stand-ins/standin_plugin.h"
#include "shares/sandboxed/remove_paths.h"
#include "sandbox/mounts.h"

using namespace kest::test::change_tests;

namespace {

const std::string kConf = kGlobalConf + "[Other]\n\tpath=/volume1/Other\n";

class ShareSequence : public kest::test::ShareChangeTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the steps after it write into what it prepares. Build
        // comes last, so that it sees the finished smb.conf and the data of Other.
        ShareChangeTest::SetUp();
        WriteConf(kConf);
        WriteFile("/volume1/Other/o.txt", "other");
        // The file is not read by the tests here; writing it makes /var/spool exist.
        WriteFile("/var/spool/.keep", "");
        Build();
    }

    // A share that cannot be read gives all bits set, so a check that its encryption bits are 0
    // fails instead of passing for a share that is gone.
    static uint32_t Flags(const std::string &name)
    {
        KESTSHARE *share = Get(name);
        uint32_t flags = share != nullptr ? share->flags : 0xFFFFFFFFu;
        KESTShareFree(share);
        return flags;
    }

    // Deletes one share, passed as a list of one. The return value is the verdict of the whole
    // call; the result list has to be handed in and is freed unread. With clean 1 the data goes
    // too, with 0 it stays on the volume.
    static int Delete(const char *name, int clean)
    {
        PQLIBMRESULT result = QLIBCMResultAlloc();
        const char *names[] = {name};
        int rc = KESTShareDelete(names, 1, clean, &result);
        QLIBCMResultFree(result);
        return rc;
    }

    // The paths /etc/exports names, each with its first client.
    static Strings Exported()
    {
        Strings exported;
        for (const std::string &line : FileLines(KEST_NFS_EXPORTS)) {
            if (!line.empty()) {
                exported.push_back(line.substr(0, line.find('(')));
            }
        }
        return exported;
    }

    static std::string LastPluginRun()
    {
        Strings runs = kest::test::PluginRuns();
        return runs.empty() ? "<none>" : runs.back();
    }
};

// One share goes through all the steps, each starting from the state the last one left. That is
// why the loop asserts the return value: after a failed step the later expectations would mean
// nothing.
TEST_F(ShareSequence, CreateChangeRenameMoveEncryptDecryptDelete)
{
    kest::test::WriteDefaults({"supportNFS"});
    // The default share is named before it exists. From the rename on the setting must read
    // "Media", which the loop checks by comparing it with the step's section name.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"defshare", "Data"}});
    // Goes behind a path to form one export line. The tab separates path and client, and Exported
    // relies on the bracket after the client.
    const std::string rule = "\t10.0.0.0/8(rw,sync,no_root_squash)\n";

    // Each step, then where everything must stand after it.
    struct Step {
        const char *what;
        std::function<int()> run;
        const char *section;  // the share's name in smb.conf, or null when gone
        const char *path;     // its path there and the data's place
        uint32_t state;       // encryption bits of the stored record
        const char *hook;     // a text the last plugin run holds
    };
    // Locking takes the share's name without a password; unlocking below needs one. Both are kept
    // as variables because the table uses each twice, to show that a second round works like the
    // first.
    auto lock = [] {
        KEST_SHARE_ENC_CTX ctx = Ctx("Media");
        return KESTShareEncryptionAction(KEST_SHARE_ENC_LOCK, &ctx);
    };
    auto unlock = [] {
        // Has to be the same password that the encrypt step stores with WriteKey, or the unlock is
        // refused.
        KEST_SHARE_ENC_CTX ctx = Ctx("Media", "Xy7-secret", KEST_SHARE_KEY_BY_SHARE);
        return KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx);
    };
    // The hook texts are fragments looked up in the last plugin run. A create has no earlier
    // share, so its ORIGIN_ fields are empty; a rename must show the old path beside the new name,
    // and encrypting or decrypting must show the status going from normal to decrypt and back.
    const Step steps[] = {
        {"create", [] { return Set(nullptr, "Data", "/volume1/Data"); }, "Data", "/volume1/Data", 0,
         "--post ORIGIN_SHARE_NAME= ORIGIN_SHARE_PATH= ORIGIN_SHARE_STATUS= SHARE_NAME=Data "
         "SHARE_PATH=/volume1/Data SHARE_STATUS=normal RESULT=0"},
        {"change", [] { return Set("Data", "Data", "/volume1/Data", KEST_SHARE_RECYCLE); }, "Data",
         "/volume1/Data", 0, "ORIGIN_SHARE_NAME=Data"},
        {"rename", [] { return Set("Data", "Media", "/volume1/Media", KEST_SHARE_RECYCLE); },
         "Media", "/volume1/Media", 0,
         "ORIGIN_SHARE_PATH=/volume1/Data ORIGIN_SHARE_STATUS=normal SHARE_NAME=Media"},
        {"move", [] { return Set("Media", "Media", "/volume2/Media"); }, "Media", "/volume2/Media",
         0, "SHARE_PATH=/volume2/Media SHARE_STATUS=normal RESULT=0"},
        {"encrypt",
         [] {
             // The key is stored before the change that asks for encryption, as the change itself
             // is given a flag and no password.
             WriteKey("Media", "Xy7-secret");
             return Set("Media", "Media", "/volume2/Media", KEST_SHARE_ENC_DECRYPTED);
         },
         "Media", "/volume2/Media", KEST_SHARE_ENC_DECRYPTED,
         "ORIGIN_SHARE_STATUS=normal SHARE_NAME=Media SHARE_PATH=/volume2/Media SHARE_STATUS=decrypt RESULT=0"},
        {"lock", lock, "Media", "/volume2/Media", KEST_SHARE_ENC_LOCKED,
         "ENC_ACTION=encrypt RESULT=0"},
        {"unlock", unlock, "Media", "/volume2/Media", KEST_SHARE_ENC_DECRYPTED,
         "ENC_ACTION=decrypt RESULT=0"},
        {"lock again", lock, "Media", "/volume2/Media", KEST_SHARE_ENC_LOCKED,
         "ENC_ACTION=encrypt"},
        {"unlock again", unlock, "Media", "/volume2/Media", KEST_SHARE_ENC_DECRYPTED,
         "ENC_ACTION=decrypt"},
        {"decrypt", [] { return Set("Media", "Media", "/volume2/Media"); }, "Media",
         "/volume2/Media", 0,
         "ORIGIN_SHARE_STATUS=decrypt SHARE_NAME=Media SHARE_PATH=/volume2/Media SHARE_STATUS=normal RESULT=0"},
        {"delete", [] { return Delete("Media", 1); }, nullptr, "/volume2/Media", 0,
         "--post NITEMS=1 CLEAN_DATA=1 SHARE_NAME_1=Media SHARE_OP_RESULT_1=0x0000"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(step.run(), 0) << std::hex << QLIBCErrGet();
        // The data and the export rule are put in once the share exists, so every later step has
        // something to carry along. The export line is written by the test, and the steps after it
        // must rewrite its path and leave the client alone.
        if (std::string(step.what) == "create") {
            WriteFile("/volume1/Data/a.txt", "alpha");
            WriteFile("/volume1/Data/sub/b.txt", "beta");
            WriteFile(KEST_NFS_EXPORTS, std::string("/volume1/Data") + rule);
        }
        // Holds for the delete step alone: its section is gone, its folder is gone because clean
        // was 1, and its export line went with it.
        if (step.section == nullptr) {
            EXPECT_EQ(ConfSections(), (Strings{"global", "Other"}));
            EXPECT_FALSE(Exists(step.path));
            EXPECT_EQ(Exported(), Strings{});
        } else {
            EXPECT_EQ(ConfPath(step.section), step.path);
            // The three are global, Other and the share. A rename that added the new section
            // without dropping the old one would give four.
            EXPECT_EQ(ConfSections().size(), 3u);
            // Masked because the change and rename steps also set the recycle-bin bit, which says
            // nothing about encryption.
            EXPECT_EQ(Flags(step.section) & KEST_SHARE_ENC_MASK, step.state);
            // While locked, the share's path shows none of its files; they lie in the lower
            // folder, /volume2/@Media@, which is checked further down.
            bool readable = step.state != KEST_SHARE_ENC_LOCKED;
            EXPECT_EQ(Exists(std::string(step.path) + "/a.txt"), readable);
            if (readable) {
                EXPECT_EQ(ReadFile(std::string(step.path) + "/sub/b.txt"), "beta");
            }
            // Something is mounted at the path just while an encrypted share is open. A plain
            // share is an ordinary folder, and a locked one has its mount taken away.
            EXPECT_EQ(Mounted(step.path), step.state == KEST_SHARE_ENC_DECRYPTED);
            EXPECT_EQ(Exported(), Strings{std::string(step.path) + "\t10.0.0.0/8"});
            EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "defshare"), step.section);
        }
        // Nothing of the share anywhere else.
        for (const char *other : {"/volume1/Data", "/volume1/Media", "/volume2/Data"}) {
            // Skips the place where the share now stands. After the rename, for instance, the path
            // is /volume1/Media, so /volume1/Data must have gone and /volume2/Data must not have
            // appeared.
            if (std::string(other) != step.path) {
                EXPECT_FALSE(Exists(other)) << other;
            }
        }
        // Changes stage data in "@tmp" on a volume; a finished step must leave nothing there on
        // either side of a move.
        EXPECT_EQ(Tree("/volume1/@tmp").size() + Tree("/volume2/@tmp").size(), 0u);
        bool encrypted = step.state != 0;
        // The lower folder and the key belong to an encrypted share whether it is locked or open,
        // so both exist from the encrypt step through the second unlock and are gone after the
        // decrypt.
        EXPECT_EQ(Exists("/volume2/@Media@"), encrypted);
        EXPECT_EQ(Exists("/usr/kest/etc/.encrypt/Media"), encrypted);
        EXPECT_NE(LastPluginRun().find(step.hook), std::string::npos) << LastPluginRun();
        EXPECT_EQ(ReadFile("/volume1/Other/o.txt"), "other");
    }
    // Checked over the calls of the whole sequence: the password must not be handed to a helper as
    // an argument, where other processes could read it from the process list.
    for (const std::string &call : kest::test::StandInCalls()) {
        EXPECT_EQ(call.find("Xy7-secret"), std::string::npos) << call;
    }
}

TEST_F(ShareSequence, AMoveOnAnExpansionUnitModelFollowsInTheMapAndTheMediaIndex)
{
    kest::test::WriteDefaults({"supportphoto"});
    // Stands in for the index daemon, with its name and pid file, for as long as the test runs.
    kest::test::NamedProcess daemon("/usr/kest/sbin/kestindexd", {}, KEST_INDEX_PID_FILE);
    const uint32_t media = KEST_SHARE_MEDIAINDEX;
    ASSERT_EQ(Set(nullptr, "Photos", "/volume1/Photos", media), 0);
    EXPECT_FALSE(Exists(KEST_SHARE_MAP)) << "internal shares have no map entry";
    // The model gains expansion units only after Photos was created. The first case therefore has
    // to write a map entry for a share that had none, not just alter one.
    ASSERT_EQ(kest::biossim::Create(KEST_BIOS_DEVICE), 0);
    ASSERT_EQ(kest::biossim::SetAnswer(KEST_BIOS_DEVICE, "ebox-support", 1), 0);
    // Each move must bring this file to the new place, where the loop reads it.
    WriteFile("/volume1/Photos/p.jpg", "jpeg");
    struct Case {
        const char *path;
        uint32_t flags;
        Strings queued;  // media-index requests of the change
    } cases[] = {
        // The same volume: the folder renamed in the index, nothing added.
        {"/volume1/Pictures", media, {"N:/volume1/Pictures:/volume1/Photos"}},
        // Another volume: the old folder leaves the index, the new one is
        // added once.
        {"/volume2/Pictures", media, {"D:/volume1/Pictures", "A:/volume2/Pictures"}},
        // Without media indexing nothing is added.
        {"/volume1/Pictures", 0, {"D:/volume2/Pictures"}},
    };
    // The first case renames Photos to Pictures. The later ones keep the name Pictures and change
    // the place.
    const char *old = "Photos";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Drops the requests of the creation or of the previous case, so the comparison below sees
        // those of one change.
        unlink(KEST_INDEX_QUEUE);
        // smb.conf written seconds ago: the change's own regenerations fall
        // in another second than the database's recorded time.
        struct timespec aged[2] = {{time(nullptr) - 10, 0}, {time(nullptr) - 10, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, KEST_SMB_CONF, aged, 0), 0);
        Build();
        ASSERT_EQ(Set(old, "Pictures", c.path, c.flags), 0) << std::hex << QLIBCErrGet();
        old = "Pictures";
        EXPECT_EQ(ReadFile(std::string(c.path) + "/p.jpg"), "jpeg");
        EXPECT_EQ(FileLines(KEST_INDEX_QUEUE), c.queued);
        char path[256] = "";
        ASSERT_EQ(QLIBCFileGetSectionValue(KEST_SHARE_MAP, "Pictures", "path", path, sizeof path),
                  0);
        EXPECT_STREQ(path, c.path);
        // The old name must have no entry, after the rename or after any later move, or the map
        // would list the share twice.
        EXPECT_NE(QLIBCFileGetSectionValue(KEST_SHARE_MAP, "Photos", "path", path, sizeof path), 0);
    }
}

// The switch goes to 0 for levels 5 and 6 and is left alone for the others. Each case writes "1"
// first, so an "after" of "0" can come from the call alone and "1" means it was not touched.
TEST_F(ShareSequence, TheWriteBioSwitchOfParityArrays)
{
    struct Case {
        const char *device;  // of /volume1
        int level;           // the kernel's level of its array
        bool usbModel;
        int rc;
        const char *array;  // whose switch is looked at; nullptr: it has none
        const char *after;
    } cases[] = {
        {"/dev/md2", 5, false, 0, "md2", "0"},
        {"/dev/md3", 6, false, 0, "md3", "0"},
        {"/dev/md2", 1, false, 0, "md2", "1"},
        {"/dev/vg1/volume_1", 6, false, 0, "md2", "0"},  // a pool's volume: the array under it
        {"/dev/md2", 5, true, 0, "md2", "1"},            // USB-volume models leave it
        {"/dev/md4", 6, false, -1, nullptr, nullptr},    // md4 has no switch
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " raid" + std::to_string(c.level) +
                     (c.usbModel ? " usb" : ""));
        spaces_->Set({{"/volume1", c.device, SPACE_CONTAINER_INTERNAL, 0, "", c.level}});
        kest::test::WriteDefaults(c.usbModel ? Strings{"support_usb_volume"} : Strings{});
        std::string file =
            c.array != nullptr ? std::string("/sys/block/") + c.array + "/md/writebio" : "";
        // For md4 the name stays empty and no file is made, since writing it would create the
        // missing folder and the switch with it. The call then fails to write and returns -1.
        if (!file.empty()) {
            WriteFile(file, "1");
        }
        // The volume decides here, not the share: this test creates no share called Data, and the
        // array is looked up through /volume1.
        EXPECT_EQ(kest::shares::ShareWriteBioCheckAndSet("/volume1/Data"), c.rc);
        if (!file.empty()) {
            EXPECT_EQ(ReadFile(file), c.after);
        }
    }
    // The log is read after the loop, so these lines may come from any case: the error from the
    // md4 row, the command from a row that switched md2.
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "Failed to modify [/sys/block/md4/md/writebio]"));
    EXPECT_TRUE(kest::test::LoggedWith(LOG_DEBUG, "/bin/echo 0 > /sys/block/md2/md/writebio"));

    // Encrypting a share on such an array switches it first.
    spaces_->Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL, 0, "", 5}});
    kest::test::WriteDefaults({});
    // Set back to "1", so that the "0" checked at the end is the work of the encryption and not
    // left over from the table.
    WriteFile("/sys/block/md2/md/writebio", "1");
    WriteFile("/volume1/Other/o.txt", "other");
    WriteKey("Other", "pass");
    ASSERT_EQ(Set("Other", "Other", "/volume1/Other", KEST_SHARE_ENC_DECRYPTED), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(ReadFile("/sys/block/md2/md/writebio"), "0");
}

// A change brackets its work with two requests: value 1 stops indexing under the old name, value 0
// starts it again under the name the share ends up with. After a failure that is the old name, so
// "1 Docs" is followed by "0 Docs"; after the rename to Papers it is "0 Papers".
TEST_F(ShareSequence, TheFileIndexIsToldAndUndoneAfterAFailure)
{
    kest::test::WriteDefaults({"supportfileindex"});
    WriteConf(std::string(kConf) + "[Docs]\n\tpath=/volume1/Docs\n\tfileindex=yes\n");
    WriteFile("/volume1/Docs/d.txt", "doc");
    Build();
    const uint32_t indexed = KEST_SHARE_FILEINDEX;
    struct Case {
        const char *old;
        const char *name;
        int rc;
        Strings told;  // value and name of each request
    } cases[] = {
        {"Docs",
         "Other",
         -1,
         {"1 Docs", "0 Docs"}},  // the name is taken: stopped, then started again
        {"Docs", "Papers", 0, {"1 Docs", "0 Papers"}},
        {"Papers", "Papers", 0, {"1 Papers", "0 Papers"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new daemon for each case, so its requests are those of one change.
        kest::test::FileIndexDaemon daemon;
        EXPECT_EQ(Set(c.old, c.name, std::string("/volume1/") + c.name, indexed), c.rc);
        Strings told;
        for (const std::string &request : daemon.Requests()) {
            // Must hold before the next line, which reads into the request at fixed places: the
            // value in byte 0 and the name from byte 4 up to its terminating zero. The value is a
            // number, so byte 1 prints as "1".
            ASSERT_EQ(request.size(), 500u);
            told.push_back(std::to_string(request[0]) + " " + std::string(request.c_str() + 4));
        }
        EXPECT_EQ(told, c.told);
    }
    // Docs became Papers in the second case, and its data must have come along and survived the
    // third.
    EXPECT_EQ(ReadFile("/volume1/Papers/d.txt"), "doc");
}

TEST_F(ShareSequence, AShareOnAUsbPartition)
{
    kest::test::MountVolume("/volumeUSB1/usbshare1-1", 8u << 20, "/dev/sdq1");
    // Written before the share exists: creating a share on a folder that already holds files must
    // keep them.
    WriteFile("/volumeUSB1/usbshare1-1/photo.jpg", "usb");
    ASSERT_EQ(Set(nullptr, "usbshare1-1", "/volumeUSB1/usbshare1-1"), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(ConfPath("usbshare1-1"), "/volumeUSB1/usbshare1-1");
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/photo.jpg"), "usb");
    char path[256] = "";
    EXPECT_EQ(QLIBCFileGetSectionValue(KEST_SHARE_MAP, "usbshare1-1", "path", path, sizeof path), 0)
        << "external shares are in the right map";
    // A read-only USB volume still takes a change.
    kest::test::RemountVolume("/volumeUSB1/usbshare1-1", true);
    // The answer is 1 although the volume is mounted read-only, which lets the following change go
    // ahead. On the internal /volume2 the recycle-bin test expects a read-only volume to stop a
    // change.
    EXPECT_EQ(kest::shares::ShareVolumeIsWritable("/volumeUSB1/usbshare1-1"), 1);
    EXPECT_EQ(Set("usbshare1-1", "usbshare1-1", "/volumeUSB1/usbshare1-1", KEST_SHARE_RECYCLE), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_TRUE(Flags("usbshare1-1") & KEST_SHARE_RECYCLE);
    // Deleted, its data stays on the disk.
    kest::test::RemountVolume("/volumeUSB1/usbshare1-1", false);
    ASSERT_EQ(Delete("usbshare1-1", 0), 0);
    EXPECT_EQ(ConfPath("usbshare1-1"), "<absent>");
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/photo.jpg"), "usb");
    EXPECT_NE(QLIBCFileGetSectionValue(KEST_SHARE_MAP, "usbshare1-1", "path", path, sizeof path),
              0);
}

// A name of 143 characters is already refused, in a subfolder as well as at the top. The event
// number tells a folder (0x11800d14) from a file (0x11800d15), and the event carries the full path
// of the entry.
TEST_F(ShareSequence, NamesTooLongForEncryptionAreRecordedByKind)
{
    struct Case {
        std::string entry;  // below the share; a trailing "/" makes a folder
        const char *event;
    } cases[] = {
        {std::string(143, 'd') + "/", "0x11800d14"},
        {"sub/" + std::string(143, 'f'), "0x11800d15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        // Empties the share, so the long folder of the first case is not found again in the second
        // and reported in place of the file.
        ASSERT_TRUE(kest::test::RemovePaths({"/volume1/Other"}));
        kest::sandbox::MakeDirs("/volume1/Other");
        std::string entry = c.entry;
        bool folder = entry.back() == '/';
        if (folder) {
            entry.pop_back();
        }
        const std::string path = "/volume1/Other/" + entry;
        // A folder is made by writing a file below it, since WriteFile creates the parents. The
        // "x" inside is short and cannot be the entry reported.
        WriteFile(folder ? path + "/x" : path, "x");
        // Forgets earlier calls, so the comparison below also proves that this change recorded one
        // event and no other service call.
        ServiceCalls().clear();
        EXPECT_EQ(Set("Other", "Other", "/volume1/Other", KEST_SHARE_ENC_DECRYPTED), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_PATH_TOO_LONG);
        EXPECT_EQ(ServiceCalls(), Strings{std::string("event 1 3 ") + c.event + " " + path});
        EXPECT_EQ(Flags("Other") & KEST_SHARE_ENC_MASK, 0u);
        EXPECT_TRUE(Exists(path));
    }
}

// Each case sets a fault, tries the change and mends the fault before anything is checked. Both
// cases work on the same share, so the second also relies on the first having put it back
// properly.
TEST_F(ShareSequence, FailuresInsideTheChangeLeaveTheShareAsItWas)
{
    WriteFile("/volume1/Data/a.txt", "alpha");
    WriteConf(std::string(kConf) + "[Data]\n\tpath=/volume1/Data\n");
    Build();
    struct Case {
        const char *what;
        std::function<void()> fault;
        std::function<void()> mend;
        const char *path;
        uint32_t flags;
    } cases[] = {
        // The mount helper fails while the share becomes encrypted.
        {"mount", [] { WriteFile(kest::test::kMountFails, ""); },
         [] { unlink(kest::test::kMountFails.c_str()); }, "/volume1/Data",
         KEST_SHARE_ENC_DECRYPTED},
        // The settings file cannot be read, once the data is staged.
        {"settings unreadable",
         [] {
             // A folder in place of the file makes reading fail for root too, which taking away
             // the permissions would not.
             ASSERT_TRUE(unlink("/etc/kestinfo.conf") == 0 &&
                         mkdir("/etc/kestinfo.conf", 0755) == 0);
         },
         [] {
             ASSERT_EQ(rmdir("/etc/kestinfo.conf"), 0);
             WriteFile("/etc/kestinfo.conf", "");
         },
         "/volume2/Data", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteKey("Data", "pass");
        c.fault();
        EXPECT_EQ(Set("Data", "Data", c.path, c.flags), -1);
        c.mend();
        EXPECT_EQ(ConfPath("Data"), "/volume1/Data");
        // Neither an encryption state nor the forbidden mark may stay behind. The next line looks
        // for the mark in smb.conf as well, since record and file could differ.
        EXPECT_EQ(Flags("Data") & (KEST_SHARE_ENC_MASK | KEST_SHARE_FORBIDDEN), 0u);
        EXPECT_EQ(ReadFile(KEST_SMB_CONF).find("forbidden"), std::string::npos);
        EXPECT_EQ(ReadFile("/volume1/Data/a.txt"), "alpha");
        EXPECT_FALSE(Mounted("/volume1/Data"));
        EXPECT_FALSE(Exists("/volume2/Data"));
        // No entry with "_bkp" in its name may be left anywhere below the volume, and no staged
        // copy in "@tmp" on the target side.
        for (const std::string &entry : Tree("/volume1")) {
            EXPECT_EQ(entry.find("_bkp"), std::string::npos) << entry;
        }
        EXPECT_EQ(Tree("/volume2/@tmp"), Strings{});
        // The plugins must hear of a failed change as well: the post run still happens and carries
        // RESULT=-1.
        EXPECT_NE(LastPluginRun().find("--post"), std::string::npos);
        EXPECT_NE(LastPluginRun().find("RESULT=-1"), std::string::npos);
    }
}

// Asks for an open share at a new place and gets a locked one, since the old mount does not follow
// the data. The first case changes the volume and keeps the name; the second changes the name
// within the new volume.
TEST_F(ShareSequence, AnUnlockedEncryptedShareMovesLocked)
{
    WriteConf(std::string(kConf) + "[vault]\n\tpath=/volume1/vault\n\tencryption=show\n");
    // An encrypted share keeps its data in the lower folder, "@vault@"; the folder with the plain
    // name, made next, is the mount point.
    WriteFile("/volume1/@vault@/f.txt", "kept");
    kest::sandbox::MakeDirs("/volume1/vault");
    Build();
    WriteKey("vault", "pass");
    struct Case {
        const char *name;
        const char *path;
    } cases[] = {{"vault", "/volume2/vault"}, {"safe", "/volume2/safe"}};
    const char *current = "vault";
    std::string at = "/volume1/vault";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        KEST_SHARE_ENC_CTX ctx = Ctx(current, "pass", KEST_SHARE_KEY_PLAIN);
        // Needed in every round, because the change of the previous round left the share locked.
        // In the second it also proves that the key still opens after the move.
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0)
            << std::hex << QLIBCErrGet();
        ASSERT_TRUE(Mounted(at));
        uint32_t flags = 0;
        ASSERT_EQ(Set(current, c.name, c.path, KEST_SHARE_ENC_DECRYPTED, &flags), 0)
            << std::hex << QLIBCErrGet();
        // The flags handed back must tell the caller about the lock, although the request said
        // decrypted. The stored record, checked next, has to agree.
        EXPECT_EQ(flags & KEST_SHARE_ENC_MASK, KEST_SHARE_ENC_LOCKED);
        EXPECT_EQ(Flags(c.name) & KEST_SHARE_ENC_MASK, KEST_SHARE_ENC_LOCKED)
            << "nothing is mounted there";
        EXPECT_FALSE(Mounted(at));
        EXPECT_FALSE(Mounted(c.path));
        const std::string lower = std::string("/volume2/@") + c.name + "@";
        EXPECT_EQ(ReadFile(lower + "/f.txt"), "kept");
        current = c.name;
        at = c.path;
    }
    // Unlocked again with its passphrase, it mounts at its new place.
    KEST_SHARE_ENC_CTX ctx = Ctx("safe", "pass", KEST_SHARE_KEY_PLAIN);
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume2/safe/f.txt"), "kept");

    // A lock that fails stops the move before anything is touched.
    WriteFile(kest::test::kUmountFails, "");
    EXPECT_EQ(Set("safe", "safe", "/volume1/safe", KEST_SHARE_ENC_DECRYPTED), -1);
    unlink(kest::test::kUmountFails.c_str());
    EXPECT_EQ(ConfPath("safe"), "/volume2/safe");
    EXPECT_EQ(Flags("safe") & KEST_SHARE_ENC_MASK, KEST_SHARE_ENC_DECRYPTED);
    EXPECT_EQ(ReadFile("/volume2/safe/f.txt"), "kept");
}

// A locked share renamed in place whose change fails, at the key or after
// it, opens again with its password under its old name, its data and key
// back, and nothing under the new one.
TEST_F(ShareSequence, ALockedShareRenamedInPlaceThatFailsOpensAgainUnderItsOldName)
{
    WriteConf(std::string(kConf) + "[vault]\n\tpath=/volume1/vault\n\tencryption=show\n");
    WriteFile("/volume1/@vault@/f.txt", "kept");
    kest::sandbox::MakeDirs("/volume1/vault");
    Build();
    const std::string newKey = "/usr/kest/etc/.encrypt/safe";
    const struct {
        const char *what;
        std::function<void()> fail;
    } cases[] = {
        // Its lower folder and key follow the new name; then the mount
        // point, held in place, cannot.
        {"the mount point cannot follow",
         [] {
             // The hook runs in the middle of the change. Binding the folder onto itself makes it
             // a mount point, and the kernel refuses to rename one.
             kest::test::onShareUpdate = [] {
                 ASSERT_EQ(mount("/volume1/vault", "/volume1/vault", nullptr, MS_BIND, nullptr), 0);
             };
         }},
        // The rewrap tool wrote the key it was given, then failed.
        {"the rewrap fails", [] { WriteFile(kest::test::kRewrapFails, ""); }},
        {"the rewrapped key cannot take the new name",
         [&] { WriteFile(newKey + "/in-the-way", ""); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteKey("vault", "pass");
        // Read before the fault is set, so the comparison after the failure is with the key as the
        // change found it.
        const std::string key = ReadFile("/usr/kest/etc/.encrypt/vault");
        c.fail();
        EXPECT_EQ(Set("vault", "safe", "/volume1/safe", KEST_SHARE_ENC_LOCKED), -1);
        // All three faults are cleared whichever case ran. In the other cases there is nothing to
        // unmount or unlink, so those results are not looked at.
        kest::test::onShareUpdate = nullptr;
        umount("/volume1/vault");
        unlink(kest::test::kRewrapFails.c_str());
        EXPECT_EQ(ConfPath("vault"), "/volume1/vault");
        EXPECT_EQ(ReadFile("/volume1/@vault@/f.txt"), "kept") << "the lower folder back";
        EXPECT_FALSE(Exists("/volume1/@safe@"));
        EXPECT_EQ(ReadFile("/usr/kest/etc/.encrypt/vault"), key) << "the key back";
        struct stat st = {};
        // Asks for a regular file rather than for existence, because in the last case a folder
        // stands under that name and is no key.
        EXPECT_FALSE(lstat(newKey.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "no key of safe";
        // Two entries are the key of vault and its backup. In the last case the folder "safe" and
        // the file in it are counted too, which makes four.
        EXPECT_EQ(Tree("/usr/kest/etc/.encrypt").size(), Exists(newKey) ? 4u : 2u)
            << "the key, its backup and what was in the way: nothing left beside them";
        KEST_SHARE_ENC_CTX wrong = Ctx("vault", "wrong", KEST_SHARE_KEY_PLAIN);
        // Shows that the key put back still checks its password, so the success that follows means
        // something.
        EXPECT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &wrong), -1);
        KEST_SHARE_ENC_CTX ctx = Ctx("vault", "pass", KEST_SHARE_KEY_PLAIN);
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0)
            << std::hex << QLIBCErrGet();
        EXPECT_EQ(ReadFile("/volume1/vault/f.txt"), "kept");
        KEST_SHARE_ENC_CTX lock = Ctx("vault");
        // Leaves the share locked, as the next case starts from a locked share.
        ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_LOCK, &lock), 0);
        // Takes away the folder of the last case, so nothing under the new name can disturb
        // another round.
        ASSERT_TRUE(kest::test::RemovePaths({newKey}));
    }
}

// The decrypt copies the data out in plain form and then fails to put the copy into place. The
// share must end locked with its key and encrypted data back, and the plain copy must remain in
// "@tmp" rather than be thrown away.
TEST_F(ShareSequence, ADecryptWhoseDataDoesNotArriveStaysEncrypted)
{
    WriteFile("/volume1/Other/sub/o2.txt", "other two");
    WriteKey("Other", "Xy7-secret");
    ASSERT_EQ(Set("Other", "Other", "/volume1/Other", KEST_SHARE_ENC_DECRYPTED), 0)
        << std::hex << QLIBCErrGet();
    const std::string key = ReadFile("/usr/kest/etc/.encrypt/Other");
    // The plain copy held in "@tmp", so that it cannot be renamed into place.
    kest::test::onShareUpdate = [] {
        ASSERT_EQ(mount("/volume1/@tmp/Other", "/volume1/@tmp/Other", nullptr, MS_BIND, nullptr),
                  0);
    };
    // Without the encryption flag the call asks for a plain share, which for an encrypted one
    // means decrypting it.
    EXPECT_EQ(Set("Other", "Other", "/volume1/Other"), -1);
    kest::test::onShareUpdate = nullptr;
    // Unmounted before the checks, so they read the folder itself, and so the copy can be removed
    // later on.
    umount("/volume1/@tmp/Other");
    EXPECT_EQ(ReadFile("/volume1/@tmp/Other/sub/o2.txt"), "other two") << "the plain copy kept";
    EXPECT_EQ(Flags("Other") & KEST_SHARE_ENC_MASK, KEST_SHARE_ENC_LOCKED);
    EXPECT_EQ(ReadFile("/usr/kest/etc/.encrypt/Other"), key) << "the key put back";
    char backup[256];
    // A result of 1 means a backup was found: the failed decrypt must not have used up the key's
    // backup either.
    EXPECT_EQ(
        KESTShareEncryptionKeyBackupFind(KEST_SHARE_ENC_KEY_DIR, "Other", backup, sizeof backup),
        1);
    EXPECT_EQ(ReadFile("/volume1/@Other@/o.txt"), "other") << "the encrypted data in its folder";
    EXPECT_TRUE(kest::test::LoggedWith(LOG_ERR, "share [Other] stays encrypted"));

    // It unlocks as before, and a second decrypt goes through.
    KEST_SHARE_ENC_CTX ctx = Ctx("Other", "Xy7-secret", KEST_SHARE_KEY_BY_SHARE);
    ASSERT_EQ(KESTShareEncryptionAction(KEST_SHARE_ENC_UNLOCK, &ctx), 0)
        << std::hex << QLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/Other/sub/o2.txt"), "other two");
    // The kept copy lies where the next decrypt stages its own, so it is cleared first. By now the
    // unlocked share has shown that the data is still there.
    ASSERT_TRUE(kest::test::RemovePaths({"/volume1/@tmp/Other"}));
    ASSERT_EQ(Set("Other", "Other", "/volume1/Other"), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(ReadFile("/volume1/Other/sub/o2.txt"), "other two");
    EXPECT_FALSE(Mounted("/volume1/Other"));
    EXPECT_FALSE(Exists("/volume1/@Other@"));
    EXPECT_FALSE(Exists("/usr/kest/etc/.encrypt/Other"));
}

TEST_F(ShareSequence, DeletingTheWatchPostShareStartsItsCleanUpWithoutWaiting)
{
    // Gives the watch-post service the number 9, whatever the case of its name, and 0 to every
    // other name. The 9 turns up again in the recorded link removal.
    kest::test::servicesCalls.KESTServiceIdGet = [](const char *name) {
        return strcasecmp(name, "watchpost") == 0 ? 9 : 0;
    };
    // The clean-up takes far longer than any loaded run of the deletion, so
    // a deletion that waited for it shows without a tight clock.
    kest::test::InstallStandIn("/usr/kest/bin/wpevent", "sleep 30\ntouch /.sandbox/wpevent.done\n");
    ASSERT_EQ(Set(nullptr, "watchpost", "/volume1/watchpost"), 0);
    // Started after the share is created, so the time covers the deletion alone. Waiting for the
    // clean-up would take at least 30 seconds, well over the limit of 20.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Delete("watchpost", 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(Exists("/.sandbox/wpevent.done")) << "not waited for";
    EXPECT_EQ(ServiceCalls().back(), "linkremove 9");
    // Started all the same.
    for (int i = 0; i < 100 && kest::test::StandInCalls().empty(); ++i) {
        usleep(20000);
    }
    Strings wpevent;
    for (const std::string &call : kest::test::StandInCalls()) {
        if (call.rfind("/usr/kest/bin/wpevent", 0) == 0) {
            wpevent.push_back(call);
        }
    }
    EXPECT_EQ(wpevent, Strings{"/usr/kest/bin/wpevent -b"});
}

TEST_F(ShareSequence, AWatchPostCleanUpThatCannotStartIsLogged)
{
    kest::test::servicesCalls.KESTServiceIdGet = [](const char *name) {
        return strcasecmp(name, "watchpost") == 0 ? 9 : 0;
    };
    // Mode 0644 leaves the script without the right to be executed, so starting it fails though
    // the file is there.
    WriteFile("/usr/kest/bin/wpevent", "#!/bin/sh\nexit 0\n", 0644);
    ASSERT_EQ(Set(nullptr, "watchpost", "/volume1/watchpost"), 0);
    ASSERT_EQ(Delete("watchpost", 0), 0) << "the share goes all the same";
    EXPECT_TRUE(
        kest::test::LoggedEnding(LOG_ERR, "Failed to delete Watchpost DB entries of event"));
}

// Three runs on the same shares: one stopped by a read-only volume, one that goes through, and one
// with the switch off. The old switch is removed when a run succeeds and kept when it fails, so a
// failed upgrade is tried again.
TEST_F(ShareSequence, TheRecycleBinUpgradeTurnsOnHomeAndEveryShare)
{
    // Data lies on the second volume, so making that one read-only stops the upgrade at Data while
    // Other could still change.
    WriteConf(std::string(kConf) + "[Data]\n\tpath=/volume2/Data\n");
    WriteFile("/volume2/Data/a.txt", "alpha");
    Build();
    // A share that cannot change (its volume is read-only) stops it, the
    // switch kept for the next run.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"cifs_recycle_bin_enabled", "yes"},
                                                     {"enable_homeshare_recyclebin", "no"}});
    kest::test::RemountVolume("/volume2", true);
    EXPECT_EQ(KESTShareRecycleBinConfUpgrade(), -1);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "cifs_recycle_bin_enabled"), "yes");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "enable_homeshare_recyclebin"), "yes")
        << "home comes first";
    kest::test::RemountVolume("/volume2", false);

    // The failed run has already turned the home setting to "yes". It is set back to "no", so the
    // check after this run shows what this run did.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"cifs_recycle_bin_enabled", "yes"},
                                                     {"enable_homeshare_recyclebin", "no"}});
    ASSERT_EQ(KESTShareRecycleBinConfUpgrade(), 0) << std::hex << QLIBCErrGet();
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "enable_homeshare_recyclebin"), "yes");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "cifs_recycle_bin_enabled"), "(absent)");
    for (const char *name : {"Other", "Data"}) {
        EXPECT_TRUE(Flags(name) & KEST_SHARE_RECYCLE) << name;
    }
    // Without the switch nothing changes but the key's removal.
    kest::test::WriteSettings("/etc/kestinfo.conf", {{"cifs_recycle_bin_enabled", "no"},
                                                     {"enable_homeshare_recyclebin", "no"}});
    // The home setting has to stay "no" here: with the old switch off, the run succeeds by
    // removing the key and turns nothing on.
    ASSERT_EQ(KESTShareRecycleBinConfUpgrade(), 0);
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "enable_homeshare_recyclebin"), "no");
    EXPECT_EQ(SettingValue("/etc/kestinfo.conf", "cifs_recycle_bin_enabled"), "(absent)");
}

}  // namespace
