// The built-in services' data on the volumes: their settings, links, the
// choice of a volume, placing them (share or folder, data, link), moving
// their data and the share hooks.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "kest_fs.h"
#include "kest_service_share.h"
#include "kest_share.h"
#include "kest_space.h"
#include "plat_sync_sim.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_proc.h"
#include "tree_walk_seam.h"
#include "service_appliance.h"
#include "service_share_lookups.h"
#include "support/appliance/appliance.h"
#include "support/appliance/lock_holder.h"
#include "support/harness/test_pauses.h"
#include "support/storage/space_list_fixture.h"
#include "support/harness/syslog_capture.h"

using kest::test::Exists;
using kest::test::ReadFile;
using kest::test::WriteFile;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

std::string LinkOf(const std::string &link)
{
    char target[PATH_MAX];
    // readlink writes no terminator and returns the length, so the string is built from that count
    // and not from a C string.
    ssize_t cch = readlink(link.c_str(), target, sizeof target - 1);
    return cch < 0 ? "<none>" : std::string(target, static_cast<size_t>(cch));
}

// The target need not exist, which lets a test point a service at a folder that was never made. A
// failed assertion here returns only from this helper; the calling test goes on.
void Link(const std::string &link, const std::string &target)
{
    // The result is dropped on purpose: the folder is usually there already. The old link has to
    // go first, because symlink fails with EEXIST on a taken name.
    mkdir("/var/services", 0755);
    unlink(link.c_str());
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
}

// Follows links, so for a link it tells the owner and mode of the target. The mask drops the file
// type bits, leaving four octal digits as in "1024:100 0755".
std::string OwnerAndMode(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return "<missing>";
    }
    char text[64];
    snprintf(text, sizeof text, "%u:%u %04o", st.st_uid, st.st_gid, st.st_mode & 07777);
    return text;
}

// Searches the captured messages of one priority for a part of their text. A match does not tell
// which call logged it, so the part should name something particular to the step under test.
bool Logged(int priority, const std::string &part)
{
    for (const std::string &text : kest::test::SyslogTexts(priority)) {
        if (text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The share sections of smb.conf: the shares the share changes left.
std::string Sections()
{
    // Names are joined in file order, brackets included and without a separator: photo followed by
    // watchpost reads "[photo][watchpost]". An empty string means no share section at all.
    std::string names;
    for (const std::string &line : kest::test::FileLines(KEST_SMB_CONF)) {
        if (!line.empty() && line[0] == '[' && line != "[global]") {
            names += line;
        }
    }
    return names;
}

// What the share change stored of a share: path, access type, read and
// write lists; "<absent>" when it is not stored.
std::string Stored(const char *name)
{
    // Any failure of the lookup reads as "<absent>", not only a share that is not there. The text
    // is built before the share is freed, because it copies from the share's own strings.
    KESTSHARE *share = nullptr;
    if (KESTShareGet(name, &share) != 0) {
        return "<absent>";
    }
    std::string text = std::string(share->szPath) + " " + std::to_string(share->accessType) + " [" +
                       share->szReadList + "] [" + share->szWriteList + "]";
    KESTShareFree(share);
    return text;
}

// One node of a volume list as the mounted-volume list gives it.
KESTVOLINFOLIST Node(const char *path, int type, int fsId, int writable = 1)
{
    // Zeroing leaves pNext null, so a node is a list of one until a test chains it. The nodes are
    // locals of the tests and linked by address, so changing one later changes the list.
    KESTVOLINFOLIST node = {};
    node.type = type;
    node.fsId = fsId;
    node.mounted = 1;
    node.writable = writable;
    snprintf(node.szPath, sizeof node.szPath, "%s", path);
    return node;
}

// An appliance with an internal ext4 /volume1 on internal disks only.
class ServiceShare : public ::testing::Test {
protected:
    void SetUp() override
    {
        kest::test::WriteAccounts();
        kest::test::WriteSmbConf("");
        spaces_.WriteDefaults({{"supportmysql", "yes"}});
        WriteFile("/etc/kestinfo.conf", "");
        kest::test::MountImageVolume("/volume1", 64 * kMiB, "ext4", "/dev/md2");
        // Placing a service on an internal volume needs its space's container type; a volume
        // missing from this list is refused. Tests that move data between internal volumes
        // therefore set the list again with both of them.
        spaces_.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL}});
        // Where a deleted share's media-index request is queued.
        WriteFile("/var/spool/.keep", "");
    }

    // Reads the setting as it is at the moment of the call. Tests put the link in place first and
    // read again after a change, because the volume and target in the result come from the link.
    // The return code is dropped unless the caller asks for it.
    static KEST_SERVICE_SETTING Setting(int id, int *pLinked = nullptr)
    {
        KEST_SERVICE_SETTING setting = {};
        int linked = KESTServiceSettingGet(id, &setting);
        if (pLinked != nullptr) {
            *pLinked = linked;
        }
        return setting;
    }

    // Holds the model's support keys and its volume list. A test overrides what SetUp wrote
    // whenever it needs another model or more volumes.
    kest::test::SpaceList spaces_;
};

TEST_F(ServiceShare, PlacesMysqlInItsDatabaseFolderOnTheInternalVolume)
{
    // Placing makes the parent "@database" as well as the service's own folder, and both must get
    // the same owner and mode.
    ASSERT_EQ(KESTServiceShareSetByName("mysql"), 0);
    EXPECT_EQ(OwnerAndMode("/volume1/@database"), "1024:100 0755");
    EXPECT_EQ(OwnerAndMode("/volume1/@database/mysql"), "1024:100 0755");
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume1/@database/mysql");

    // Starts at a value that the checks below do not accept, so the 1 must come from the call.
    int linked = -2;
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_MYSQL, &linked);
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(setting.linked, 1);
    EXPECT_STREQ(setting.name, "mysql");
    EXPECT_STREQ(setting.link_path, "/var/services/mysql");
    EXPECT_STREQ(setting.run_key, "runmysql");
    EXPECT_STREQ(setting.link_target, "/volume1/@database/mysql");
    EXPECT_STREQ(setting.volume, "/volume1");
    // The volume, a slash and the share path make up the link target: "/volume1" and
    // "@database/mysql" give "/volume1/@database/mysql".
    EXPECT_STREQ(setting.share_path, "@database/mysql");
    EXPECT_EQ(setting.share_type, KEST_SERVICE_DATABASE_FOLDER);
    EXPECT_EQ(setting.supported, 1);
    EXPECT_EQ(setting.external, 0);
    // A database folder is not a share, so placing it must leave smb.conf without a share section.
    EXPECT_EQ(Sections(), "");

    // Placed again on its volume: nothing changes.
    WriteFile("/volume1/@database/mysql/ibdata", "rows");
    ASSERT_EQ(KESTServiceShareSetByName("mysql"), 0);
    EXPECT_EQ(ReadFile("/volume1/@database/mysql/ibdata"), "rows");
}

// Checks the container type against the raidcross key: the internal type passes by itself, the
// cross type only when the model has supportraidcross set to yes, and the ebox type is refused
// without it.
TEST_F(ServiceShare, AnInternalVolumeTakesAServiceOnlyOnInternalDisks)
{
    struct Case {
        int container;
        bool raidCross;
        int result;
    } cases[] = {
        {SPACE_CONTAINER_INTERNAL, false, 0},
        {SPACE_CONTAINER_CROSS, false, -1},
        {SPACE_CONTAINER_EBOX, false, -1},
        {SPACE_CONTAINER_CROSS, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.container) + (c.raidCross ? " raidcross" : ""));
        spaces_.Set({{"/volume1", "/dev/md2", c.container}});
        spaces_.WriteDefaults({{"supportraidcross", c.raidCross ? "yes" : "no"}});
        // Each case starts unplaced. A link left by the case before would make the existence check
        // below pass or fail for the wrong reason.
        unlink("/var/services/mysql");
        // Cleared so that the code read after a refusal comes from this call and not from an
        // earlier case.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceShareSetByName("mysql"), c.result);
        EXPECT_EQ(Exists("/var/services/mysql"), c.result == 0);
        if (c.result != 0) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_VOLUME_INFO);
            EXPECT_TRUE(
                Logged(LOG_DEBUG, "Space container type is " + std::to_string(c.container)));
        }
        // The data folder goes too: a volume that already holds a service's data is preferred, so
        // leftovers could sway the next case.
        QLIBCProcExec("/bin/rm", "-rf", "/volume1/@database", nullptr, nullptr);
    }
    // A volume whose space cannot be found does not pass either.
    spaces_.WriteDefaults({});
    // Internal, mounted, writable and ext4: the node meets the other conditions, so only its
    // absence from the space list can rule it out. The answer is 0, no volume found, and not an
    // error.
    KESTVOLINFOLIST unknown = Node("/volume3", KEST_VOLUME_INTERNAL, KEST_FS_EXT4);
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_MYSQL);
    char volume[KEST_SERVICE_TEXT_SIZE];
    EXPECT_EQ(KESTServiceNewVolumeDecide(&unknown, &setting, volume, sizeof volume), 0);
    EXPECT_TRUE(Logged(LOG_DEBUG, "Failed to get space /volume3 info"));
}

// The result is 1 only when the link's target exists. A dangling link gives 0 but still tells
// target and volume: "/volume1/@download" was never made, yet "/volume1" comes back. Without a
// link both texts are empty.
TEST_F(ServiceShare, ALinkTellsItsTargetAndVolume)
{
    kest::test::MountVolume("/volume2", 4 * kMiB, "/dev/md3");
    // The volume lies two levels above this folder but one level above "mydatabase". Taking one
    // level off the first would give "/volume2/@database", which is no volume.
    ASSERT_EQ(KESTFSMkdirP("/volume2/@database/mysql", nullptr, 0, -1, -1, -1), 0);
    ASSERT_EQ(KESTFSMkdirP("/volume1/mydatabase", nullptr, 0, -1, -1, -1), 0);
    WriteFile("/var/services/file", "not a link");
    struct Case {
        const char *target;  // null: no link
        int result;
        std::string volume;
        int code;
    } cases[] = {
        {"/volume2/@database/mysql", 1, "/volume2", 0},
        // Only a folder "@database" adds a level: not a share "mydatabase".
        {"/volume1/mydatabase", 1, "/volume1", 0},
        {"/volume1/@download", 0, "/volume1", 0},
        {nullptr, 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target != nullptr ? c.target : "no link");
        unlink("/var/services/mysql");
        if (c.target != nullptr) {
            Link("/var/services/mysql", c.target);
        }
        char target[KEST_SERVICE_TEXT_SIZE];
        char volume[KEST_SERVICE_TEXT_SIZE];
        EXPECT_EQ(KESTServiceVolumeGetByLink("/var/services/mysql", target, sizeof target, volume,
                                             sizeof volume),
                  c.result);
        // The expected side is a std::string so that the texts are compared; two char pointers
        // would be compared by address.
        EXPECT_EQ(target, std::string(c.target != nullptr ? c.target : ""));
        EXPECT_EQ(volume, c.volume);
    }
    // An ordinary file in the link's place is an error, unlike a missing link, which gives 0.
    char target[KEST_SERVICE_TEXT_SIZE];
    char volume[KEST_SERVICE_TEXT_SIZE];
    EXPECT_EQ(KESTServiceVolumeGetByLink("/var/services/file", target, sizeof target, volume,
                                         sizeof volume),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_A_LINK);

    Link("/var/services/mysql", "/volume2/@database/mysql");
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_MYSQL);
    EXPECT_STREQ(setting.volume, "/volume2");
    EXPECT_EQ(setting.linked, 1);
}

TEST_F(ServiceShare, AFileInPlaceOfTheServicesFolderIsReplaced)
{
    // The whole folder has to go first, otherwise the file could not take its name. Setting the
    // link must then replace the file with a folder before the link can be made in it.
    QLIBCProcExec("/bin/rm", "-rf", "/var/services", nullptr, nullptr);
    WriteFile("/var/services", "stray");
    ASSERT_EQ(KESTServiceLinkSet(KEST_SERVICE_ID_MYSQL, "/volume1/@database/mysql"), 0);
    EXPECT_EQ(OwnerAndMode("/var/services"), "0:0 0777");
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume1/@database/mysql");
    // Removing twice: the second finds nothing to remove.
    EXPECT_EQ(KESTServiceLinkRemove(KEST_SERVICE_ID_MYSQL), 0);
    EXPECT_FALSE(Exists("/var/services/mysql"));
    EXPECT_EQ(KESTServiceLinkRemove(KEST_SERVICE_ID_MYSQL), 0);
    // Ids 0 and 12 stand for no service and give -1, while removing a link that is already gone
    // counts as success.
    EXPECT_EQ(KESTServiceLinkSet(0, "/volume1"), -1);
    EXPECT_EQ(KESTServiceLinkRemove(12), -1);
}

TEST_F(ServiceShare, ChoosesAVolumeOfTheServicesTypesAndFileSystems)
{
    KESTVOLINFOLIST usb = Node("/volumeUSB1/usbshare1-1", KEST_VOLUME_USB, KEST_FS_EXT4);
    KESTVOLINFOLIST usbFat = Node("/volumeUSB2/usbshare2-1", KEST_VOLUME_USB, KEST_FS_VFAT);
    KESTVOLINFOLIST usbReadOnly = Node("/volumeUSB3/usbshare3-1", KEST_VOLUME_USB, KEST_FS_EXT4, 0);
    // The list runs read-only ext4, writable FAT, writable ext4. Download without the USB key
    // takes the second, the first writable one. With the key only ext4 will do, so the choice
    // skips FAT and lands on the last.
    usbReadOnly.pNext = &usbFat;
    usbFat.pNext = &usb;
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> defaults;
        int id;
        std::string volume;  // empty: none
    } cases[] = {
        // A model without internal volumes: downloads go on USB, the web never.
        {"download", {}, KEST_SERVICE_ID_DOWNLOAD, "/volumeUSB2/usbshare2-1"},
        {"web", {}, KEST_SERVICE_ID_WEB, ""},
        // With USB volumes for services, any service, but only on ext4.
        {"web on USB",
         {{"support_usb_volume", "yes"}},
         KEST_SERVICE_ID_WEB,
         "/volumeUSB1/usbshare1-1"},
        {"download on USB",
         {{"support_usb_volume", "yes"}},
         KEST_SERVICE_ID_DOWNLOAD,
         "/volumeUSB1/usbshare1-1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spaces_.WriteDefaults(c.defaults);
        KEST_SERVICE_SETTING setting = Setting(c.id);
        // Filled beforehand to show that a search without a result empties the buffer and does not
        // leave the old text in it.
        char volume[KEST_SERVICE_TEXT_SIZE] = "stale";
        EXPECT_EQ(KESTServiceNewVolumeDecide(&usbReadOnly, &setting, volume, sizeof volume),
                  c.volume.empty() ? 0 : 1);
        EXPECT_EQ(volume, c.volume);
        if (c.volume.empty()) {
            EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_VOLUME_INFO);
        }
    }
}

// The list begins with /volume1, so only the data found on /volume2 can explain why the second
// volume wins. /volume2 is not in the space list either, yet it is chosen.
TEST_F(ServiceShare, AVolumeThatHoldsTheDataIsChosenFirst)
{
    kest::test::MountVolume("/volume2", 4 * kMiB, "/dev/md3");
    ASSERT_EQ(KESTFSMkdirP("/volume2/@download", nullptr, 0, -1, -1, -1), 0);
    KESTVOLINFOLIST second = Node("/volume2", KEST_VOLUME_INTERNAL, KEST_FS_EXT3);
    KESTVOLINFOLIST first = Node("/volume1", KEST_VOLUME_INTERNAL, KEST_FS_EXT4);
    first.pNext = &second;
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_DOWNLOAD);
    char volume[KEST_SERVICE_TEXT_SIZE];
    EXPECT_EQ(KESTServiceDataSearch(&first, &setting, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume2");
    EXPECT_EQ(KESTServiceNewVolumeDecide(&first, &setting, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume2");
    // Not on a read-only volume.
    second.writable = 0;
    EXPECT_EQ(KESTServiceDataSearch(&first, &setting, volume, sizeof volume), 0);
    EXPECT_EQ(KESTServiceNewVolumeDecide(&first, &setting, volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume1");
}

TEST_F(ServiceShare, ADataMoveThatDoesNotFitFailsBeforeCopying)
{
    // The new volume has 1 MiB in all and the file below takes 2 MiB, so the move cannot fit
    // whatever the file system keeps for itself.
    kest::test::MountVolume("/volume2", 1 * kMiB, "/dev/md3");
    spaces_.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL},
                 {"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL}});
    WriteFile("/volume1/@download/big.iso", std::string(2 * kMiB, 'x'));
    Link("/var/services/download", "/volume1/@download");
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_DOWNLOAD);
    ASSERT_STREQ(setting.volume, "/volume1");
    // A result of 1 means the data does not fit; -1, as in the call without a folder name further
    // down, means the check itself could not be made.
    EXPECT_EQ(CheckTargetFolderSize("@download", nullptr, "/volume1", "/volume2"), 1);
    EXPECT_EQ(KESTServiceVolumeChange(&setting, "/volume2"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_NOT_ENOUGH_SPACE);
    // Neither the file nor the staging folder exists on the new volume, which shows that the size
    // was checked before anything was written there.
    EXPECT_FALSE(Exists("/volume2/@download/big.iso"));
    EXPECT_FALSE(Exists("/volume2/@tmp"));
    EXPECT_TRUE(Exists("/volume1/@download/big.iso"));
    EXPECT_EQ(CheckTargetFolderSize(nullptr, nullptr, "/volume1", "/volume2"), -1);

    // What fits goes through the share move: staged in "@tmp" of the new
    // volume, then put in place, the old folder gone.
    WriteFile("/volume1/@download/big.iso", "small");
    EXPECT_EQ(KESTServiceVolumeChange(&setting, "/volume2"), 0);
    EXPECT_EQ(ReadFile("/volume2/@download/big.iso"), "small");
    EXPECT_FALSE(Exists("/volume1/@download"));
    EXPECT_TRUE(Exists("/volume2/@tmp"));
    EXPECT_FALSE(Exists("/volume2/@tmp/@download"));
}

// The target is an external volume, so the data is copied there and the source removed afterwards.
// The nested folder shows that the copy goes below the first level.
TEST_F(ServiceShare, DataGoingToAUsbVolumeIsCopiedThere)
{
    kest::test::MountVolume("/volumeUSB1/usbshare1-1", 8 * kMiB, "/dev/sdq1");
    WriteFile("/volume1/@download/part/file.bin", "payload");
    Link("/var/services/download", "/volume1/@download");
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_DOWNLOAD);
    ASSERT_EQ(KESTServiceVolumeChange(&setting, "/volumeUSB1/usbshare1-1"), 0);
    EXPECT_EQ(ReadFile("/volumeUSB1/usbshare1-1/@download/part/file.bin"), "payload");
    EXPECT_FALSE(Exists("/volume1/@download"));
    // Without data at the source the destination is only made.
    EXPECT_EQ(KESTServiceVolumeChange(&setting, "/volume1"), 0);
    EXPECT_TRUE(Exists("/volume1/@download"));
}

TEST_F(ServiceShare, AServiceMovedAwayAndBackPutsItsOldFolderAside)
{
    // Each volume still holds the service's folder from an earlier stay: a
    // link the move does not carry, or an older copy. Neither is emptied nor
    // stands in the way; each is kept under a free name beside it.
    kest::test::MountImageVolume("/volume2", 32 * kMiB, "ext4", "/dev/md3");
    kest::test::MountVolume("/volumeUSB1/usbshare1-1", 8 * kMiB, "/dev/sdq1");
    spaces_.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL},
                 {"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL}});
    // The two targets take different routes, the share move for the internal volume and the copy
    // for the USB one. Both must treat an old folder in their way alike.
    for (const char *away : {"/volume2", "/volumeUSB1/usbshare1-1"}) {
        SCOPED_TRACE(away);
        const std::string there = std::string(away) + "/@download";
        // Clears what the pass before left on /volume1. If its "@download.stale.1" stayed, that
        // name would be taken and the checks on it below would look at old data.
        ASSERT_EQ(QLIBCProcExec("/bin/rm", "-rf", "/volume1/@download",
                                "/volume1/@download.stale.1", nullptr),
                  0);
        WriteFile("/volume1/@download/part/file.bin", "payload");
        // The symbolic link is the entry that the move leaves behind. Because of it the source
        // folder cannot simply vanish, and it is in the way when the data comes back.
        ASSERT_EQ(symlink("part/file.bin", "/volume1/@download/link"), 0);
        WriteFile(there + "/old.bin", "an older copy");
        Link("/var/services/download", "/volume1/@download");
        KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_DOWNLOAD);
        ASSERT_STREQ(setting.volume, "/volume1");

        ASSERT_EQ(KESTServiceVolumeChange(&setting, away), 0) << std::hex << QLIBCErrGet();
        EXPECT_EQ(ReadFile(there + "/part/file.bin"), "payload");
        EXPECT_FALSE(Exists(there + "/old.bin"));
        EXPECT_EQ(ReadFile(there + ".stale.1/old.bin"), "an older copy");
        EXPECT_EQ(LinkOf("/volume1/@download/link"), "part/file.bin") << "not carried, kept";

        // New content tells the two moves apart: "newer" on /volume1 can only have come from the
        // other volume, not from the first copy.
        WriteFile(there + "/part/file.bin", "newer");
        // Changing the volume moves data but does not touch the service's link, so the setting is
        // pointed at the new source by hand for the way back.
        snprintf(setting.volume, sizeof setting.volume, "%s", away);
        ASSERT_EQ(KESTServiceVolumeChange(&setting, "/volume1"), 0) << std::hex << QLIBCErrGet();
        EXPECT_EQ(ReadFile("/volume1/@download/part/file.bin"), "newer");
        // The link went aside with the old folder, so the returned data does not get mixed with
        // what had stayed on /volume1.
        EXPECT_FALSE(Exists("/volume1/@download/link"));
        EXPECT_EQ(LinkOf("/volume1/@download.stale.1/link"), "part/file.bin");
        // This folder held only carried data and is removed, while the older copy put aside next
        // to it in the first move stays.
        EXPECT_FALSE(Exists(there));
        EXPECT_EQ(ReadFile(there + ".stale.1/old.bin"), "an older copy");
    }
}

// A move that does not arrive brings back what it put aside, but only into
// a free name: whatever was laid there meanwhile stays as it is.
TEST_F(ServiceShare, AMoveThatFailsBringsBackWhatItPutAside)
{
    kest::test::MountImageVolume("/volume2", 32 * kMiB, "ext4", "/dev/md3");
    spaces_.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL},
                 {"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL}});
    // Static so that the hook's lambda can reach it without a capture. It keeps its value between
    // runs of the test in one process, hence the assignment that follows.
    static bool layAtRestore;
    layAtRestore = false;
    // Called at the steps of the tree code. It acts only on the rename of "@download.stale.1", the
    // moment the old folder is about to be brought back, and lays another folder under the wanted
    // name. Clearing the flag first makes it act once; owner 1025 marks the folder as the one laid
    // here.
    kest::core::treeStepHook = [](const kest::core::TreeStepAt &at) {
        if (layAtRestore && at.step == kest::core::TreeStep::kRename &&
            std::string(at.name) == "@download.stale.1") {
            layAtRestore = false;
            mkdir("/volume2/@download", 0755);
            chown("/volume2/@download", 1025, 100);
        }
    };
    for (bool laid : {false, true}) {
        SCOPED_TRACE(laid ? "a folder laid meanwhile" : "a free name");
        // Both names are freed so that the second pass again puts its old folder aside as
        // "@download.stale.1", the name the hook waits for.
        ASSERT_EQ(QLIBCProcExec("/bin/rm", "-rf", "/volume2/@download",
                                "/volume2/@download.stale.1", nullptr),
                  0);
        WriteFile("/volume1/@download/part/file.bin", "payload");
        WriteFile("/volume2/@download/old.bin", "an older copy");
        Link("/var/services/download", "/volume1/@download");
        KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_DOWNLOAD);
        // With syncs on the new volume failing, the move breaks off after the old folder was put
        // aside, which is what makes the bringing back necessary.
        ASSERT_EQ(kest::syncsim::FailSyncs("/volume2", EIO), 0);
        // Set only now, right before the move, so that the preparation above cannot use it up.
        layAtRestore = laid;
        EXPECT_EQ(KESTServiceVolumeChange(&setting, "/volume2"), -1);
        ASSERT_EQ(kest::syncsim::FailSyncs("/volume2", 0), 0);
        EXPECT_EQ(ReadFile("/volume1/@download/part/file.bin"), "payload");
        // With the name taken, the laid folder keeps its owner and the older copy stays under its
        // stale name. With the name free, the copy returns and the stale name disappears.
        if (laid) {
            EXPECT_EQ(OwnerAndMode("/volume2/@download"), "1025:100 0755");
            EXPECT_EQ(ReadFile("/volume2/@download.stale.1/old.bin"), "an older copy");
        } else {
            EXPECT_EQ(ReadFile("/volume2/@download/old.bin"), "an older copy");
            EXPECT_FALSE(Exists("/volume2/@download.stale.1"));
        }
    }
    // The hook is shared by the whole process and would otherwise go on acting in later tests.
    kest::core::treeStepHook = nullptr;
}

TEST_F(ServiceShare, MovingMysqlLeavesItsDataOnlyOnTheNewVolume)
{
    kest::test::MountImageVolume("/volume2", 32 * kMiB, "ext4", "/dev/md3");
    spaces_.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL},
                 {"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL}});
    ASSERT_EQ(KESTServiceShareSetByName("mysql"), 0);
    WriteFile("/volume1/@database/mysql/db/table.frm", "schema");
    // Another service's folder in the same "@database": the move may take away only "mysql", not
    // the parent that both share.
    WriteFile("/volume1/@database/pgsql/keep", "other service");

    // Unlike a bare volume change, this call also points the service's link at the new folder, so
    // the setting read afterwards names /volume2.
    ASSERT_EQ(KESTServiceSet(KEST_SERVICE_ID_MYSQL, "/volume2"), 0);
    EXPECT_EQ(ReadFile("/volume2/@database/mysql/db/table.frm"), "schema");
    EXPECT_EQ(OwnerAndMode("/volume2/@database"), "1024:100 0755");
    EXPECT_FALSE(Exists("/volume1/@database/mysql"));
    // The database folder is staged under its last name alone, "mysql" and not "@database/mysql";
    // nothing of it may remain there.
    EXPECT_FALSE(Exists("/volume2/@tmp/mysql"));
    EXPECT_EQ(ReadFile("/volume1/@database/pgsql/keep"), "other service");
    EXPECT_EQ(LinkOf("/var/services/mysql"), "/volume2/@database/mysql");
    EXPECT_STREQ(Setting(KEST_SERVICE_ID_MYSQL).volume, "/volume2");
}

TEST_F(ServiceShare, ADataMoveOntoAVolumeThatCannotSyncKeepsTheData)
{
    // The database folder goes through its own staging, the rest through
    // the share move and the copy to an external volume: none may remove the
    // old data before the new volume has taken the copy in.
    kest::test::MountImageVolume("/volume2", 32 * kMiB, "ext4", "/dev/md3");
    kest::test::MountVolume("/volumeUSB1/usbshare1-1", 8 * kMiB, "/dev/sdq1");
    spaces_.Set({{"/volume1", "/dev/md2", SPACE_CONTAINER_INTERNAL},
                 {"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL}});
    ASSERT_EQ(KESTServiceShareSetByName("mysql"), 0);
    WriteFile("/volume1/@database/mysql/db/table.frm", "schema");
    WriteFile("/volume1/@download/part/file.bin", "payload");
    Link("/var/services/download", "/volume1/@download");
    // A service, the volume it should go to and the file on the old volume that must survive the
    // failed move.
    struct Case {
        int service;
        const char *volume;
        const char *data;
    };
    for (const Case &c :
         {Case{KEST_SERVICE_ID_MYSQL, "/volume2", "/volume1/@database/mysql/db/table.frm"},
          Case{KEST_SERVICE_ID_DOWNLOAD, "/volume2", "/volume1/@download/part/file.bin"},
          Case{KEST_SERVICE_ID_DOWNLOAD, "/volumeUSB1/usbshare1-1",
               "/volume1/@download/part/file.bin"}}) {
        SCOPED_TRACE(std::string(c.data) + " to " + c.volume);
        const std::string data = ReadFile(c.data);
        KEST_SERVICE_SETTING setting = Setting(c.service);
        // Holds for each case because a failed move leaves link and data where they were; this
        // lets two cases use the same download folder.
        ASSERT_STREQ(setting.volume, "/volume1");
        // The copy itself may succeed; only the sync reports the error. A move that ignored it
        // would remove the old data and return 0.
        ASSERT_EQ(kest::syncsim::FailSyncs(c.volume, EIO), 0);
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceVolumeChange(&setting, c.volume), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_IO);
        EXPECT_EQ(ReadFile(c.data), data);
        // Lifted again in each pass, so the failure stays confined to the volume of its own case.
        ASSERT_EQ(kest::syncsim::FailSyncs(c.volume, 0), 0);
    }
}

// A link that points at a volume, at someone else's folder, at the shared "@database" or outside
// the volumes removes nothing, and the call still returns 0. Only the exact folder of the service
// goes.
TEST_F(ServiceShare, RemovesOnlyTheServicesOwnFolder)
{
    kest::test::MountVolume("/volume2", 4 * kMiB, "/dev/md3");
    WriteFile("/volume1/photo/holiday.jpg", "jpeg");
    WriteFile("/volume1/@database/mysql/ibdata", "rows");
    WriteFile("/volume1/notes", "keep");
    WriteFile("/volume2/@database/mysql/ibdata", "rows");
    struct Case {
        const char *target;
        std::string gone;  // empty: nothing removed
    } cases[] = {
        {"/volume1", ""},
        {"/volume1/photo", ""},
        {"/volume1/@database", ""},
        // Not on a mounted volume of that path.
        {"/tmp/@database/mysql", ""},
        {"/volume1/@database/mysql", "/volume1/@database/mysql"},
    };
    // The path ends just like the service's own folder, so only the check for a mounted volume can
    // spare it.
    WriteFile("/tmp/@database/mysql/x", "y");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        Link("/var/services/mysql", c.target);
        KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_MYSQL);
        EXPECT_EQ(KESTServiceShareRemove(&setting), 0);
        EXPECT_EQ(ReadFile("/volume1/photo/holiday.jpg"), "jpeg");
        EXPECT_EQ(ReadFile("/volume1/notes"), "keep");
        EXPECT_TRUE(Exists("/tmp/@database/mysql/x"));
        // True for the earlier cases because the folder is still there and nothing was expected to
        // go. The removing case must stay last, or the folder would be missing for the others.
        EXPECT_EQ(!Exists("/volume1/@database/mysql"), c.gone == "/volume1/@database/mysql");
    }
    // The same service's folder on a volume the link does not name is left alone.
    EXPECT_EQ(ReadFile("/volume2/@database/mysql/ibdata"), "rows");
    EXPECT_TRUE(Logged(LOG_ERR, "The link of mysql points at [/volume1], not at its own folder"));
}

TEST_F(ServiceShare, AShareServiceGetsItsShareThroughTheShareChange)
{
    spaces_.WriteDefaults({{"supportphoto", "yes"}, {"supportwatchpost", "yes"}});
    ASSERT_EQ(KESTServiceShareSetByName("photo"), 0);
    ASSERT_EQ(KESTServiceShareSetByName("watchpost"), 0);
    EXPECT_EQ(Sections(), "[photo][watchpost]");
    // Photo has access type 2 with admin in the write list; watchpost has type 1 with admin in the
    // read list. The lists are swapped between the two, so both are checked.
    EXPECT_EQ(Stored("photo"), "/volume1/photo 2 [] [admin]");
    EXPECT_EQ(Stored("watchpost"), "/volume1/watchpost 1 [admin] []");
    WriteFile("/volume1/photo/holiday.jpg", "jpeg");
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/photo");
    KEST_SERVICE_SETTING setting = Setting(KEST_SERVICE_ID_PHOTO);
    EXPECT_EQ(setting.linked, 1);
    EXPECT_STREQ(setting.share_path, "photo");

    // Its removal deletes the share with its data.
    ASSERT_EQ(KESTServiceShareRemove(&setting), 0);
    EXPECT_EQ(Stored("photo"), "<absent>");
    EXPECT_EQ(Sections(), "[watchpost]");
    EXPECT_FALSE(Exists("/volume1/photo"));
    // The setting is still the one read before the removal and names a share that no longer
    // exists. For a share service that is an error, whereas a folder service with nothing to
    // remove gives 0.
    EXPECT_EQ(KESTServiceShareRemove(&setting), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_SHARE_NOT_FOUND);

    // A share that cannot be made (its database cannot be opened) leaves
    // the service unplaced: a mount point in the database's place cannot
    // even be put aside.
    spaces_.WriteDefaults({{"supportweb", "yes"}});
    unlink(KEST_SHARE_DB_PATH);
    ASSERT_EQ(mkdir(KEST_SHARE_DB_PATH, 0700), 0);
    // Binding the folder onto itself makes it a mount point, and renaming or deleting a mount
    // point fails with EBUSY.
    ASSERT_EQ(mount(KEST_SHARE_DB_PATH, KEST_SHARE_DB_PATH, nullptr, MS_BIND, nullptr), 0);
    EXPECT_EQ(KESTServiceShareSetByName("web"), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_OPEN_FAILED);
    EXPECT_FALSE(Exists("/var/services/web"));
    EXPECT_EQ(umount(KEST_SHARE_DB_PATH), 0);
    // Nor is a share that cannot be looked up (the database's lock held
    // elsewhere past every wait) taken for one to make.
    {
        ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
        // Holder and pauses live only in this block, so the calls after it run without them.
        kest::test::LockHolder holder("lock_smb", LOCK_EX);
        kest::test::TestPauses pauses;
        EXPECT_EQ(KESTServiceShareSetByName("web"), -1);
    }
    EXPECT_TRUE(Logged(LOG_ERR, "share [web] cannot be read"));
    EXPECT_FALSE(Exists("/var/services/web"));
    // Neither link nor folder may appear: a failed lookup must not be read as "no such share",
    // which would lead to making one.
    EXPECT_FALSE(Exists("/volume1/web"));
    EXPECT_EQ(KESTServiceShareSetByName("nosuch"), -1);
    EXPECT_EQ(KESTServiceShareSetByName(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
}

// A share renamed to a name that belongs to no service loses its link and gets no new one. Renamed
// to a service's name in other letter case, it gets the link under the service's own spelling,
// while the target keeps the share's: "photo" points to "/volume1/PHOTO".
TEST_F(ServiceShare, RenamingAServiceShareMovesItsLink)
{
    spaces_.WriteDefaults({{"supportphoto", "yes"}});
    Link("/var/services/photo", "/volume1/photo");
    EXPECT_EQ(KESTServiceShareUpdate("photo", "pictures", "/volume1/pictures"), 0);
    EXPECT_FALSE(Exists("/var/services/photo"));
    EXPECT_FALSE(Exists("/var/services/pictures"));
    EXPECT_EQ(KESTServiceShareUpdate("pictures", "PHOTO", "/volume1/PHOTO"), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "/volume1/PHOTO");
    EXPECT_EQ(KESTServiceShareUpdate(nullptr, "photo", "/volume1/photo"), -1);
}

// Names and key values are matched without regard to case ("PHOTO", "YES"), and the whole name
// must match: "photos" is no service. A service with several keys needs just one of them, as photo
// does with supportmediaservice alone.
TEST_F(ServiceShare, ServiceIdsOfShareNamesOnTheModel)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> defaults;
        int id;
    } cases[] = {
        {"PHOTO", {{"supportphoto", "yes"}}, 2},
        {"photo", {{"supportmediaservice", "YES"}}, 2},
        {"photo", {{"supportphoto", "no"}}, 0},
        {"Web", {{"supportweb", "yes"}}, 1},
        {"netbackup", {{"netbkp", "yes"}}, 3},
        {"video", {{"supportmediaservice", "yes"}}, 5},
        {"music", {{"supportitunes", "yes"}}, 6},
        {"watchpost", {{"supportwatchpost", "yes"}}, 9},
        // homes has no key to say so; the folder services are no shares.
        {"homes", {}, 0},
        {"mysql", {{"supportmysql", "yes"}}, 0},
        {"download", {{"support_download", "yes"}}, 0},
        {"photos", {{"supportphoto", "yes"}}, 0},
    };
    for (const Case &c : cases) {
        spaces_.WriteDefaults(c.defaults);
        EXPECT_EQ(KESTServiceIdGet(c.name), c.id) << c.name;
        // The share code's call reaches the same answer.
        EXPECT_EQ(kest::shares::services::KESTServiceIdGet(c.name), c.id) << c.name;
    }
    QLIBCErrSetCode(0);
    EXPECT_EQ(KESTServiceIdGet(""), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    // The support call gives 0 for the spool although its setting says supported, so one cannot
    // stand in for the other.
    EXPECT_EQ(KESTServiceSupportGet(KEST_SERVICE_ID_SPOOL), 0);
    KEST_SERVICE_SETTING setting = {};
    EXPECT_EQ(KESTServiceSettingGet(12, &setting), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(Setting(KEST_SERVICE_ID_SPOOL).supported, 1);
}

TEST(ServiceSharePath, IsTheStorageRelativeToAVolume)
{
    // cbText is the size passed to the call, which may be smaller than the real buffer.
    // "@database/mysql" has 15 characters and needs 16 bytes; with 8 the call returns 16 and
    // leaves the first 7 characters, "@databa".
    struct Case {
        int type;
        const char *name;
        int cbText;
        int result;
        std::string text;
    } cases[] = {
        {KEST_SERVICE_SHARE, "photo", 64, 0, "photo"},
        {KEST_SERVICE_FOLDER, "download", 64, 0, "@download"},
        {KEST_SERVICE_DATABASE_FOLDER, "mysql", 64, 0, "@database/mysql"},
        // Too small: the size it needs.
        {KEST_SERVICE_DATABASE_FOLDER, "mysql", 8, 16, "@databa"},
        {3, "mysql", 64, -1, ""},
    };
    for (const Case &c : cases) {
        KEST_SERVICE_SETTING setting = {};
        setting.share_type = c.type;
        snprintf(setting.name, sizeof setting.name, "%s", c.name);
        // Zeroed so that the refused type 3 compares as an empty text.
        char text[64] = {};
        EXPECT_EQ(KESTServiceSharePathGet(&setting, text, c.cbText), c.result) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

// Only an existing folder without entries gives 1. A full folder, a missing path, a plain file and
// an empty path all give 0, and the error code alone tells them apart.
TEST(ServiceFolder, IsEmptyWithNothingButItsOwnEntries)
{
    WriteFile("/tmp/full/file", "");
    mkdir("/tmp/empty", 0755);
    WriteFile("/tmp/plain", "");
    struct Case {
        const char *path;
        int result;
        int code;
    } cases[] = {
        {"/tmp/empty", 1, 0},
        {"/tmp/full", 0, 0},
        {"/tmp/missing", 0, QLIB_ERR_PATH_MISSING},
        {"/tmp/plain", 0, QLIB_ERR_PATH_MISSING},
        {"", 0, QLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        // Success leaves the code untouched, so without this reset a case expecting 0 could see
        // the code of the one before.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTServiceFolderIsEmpty(c.path), c.result) << c.path;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.path;
    }
}

}  // namespace
