// The list of mounted volumes (internal, USB, eSATA), the volume under a
// path and whether it can be written to.

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

#include "disks/sandboxed/external_fixture.h"
#include "kest_ext_volume.h"
#include "kest_extvol.h"
#include "kest_fs.h"
#include "kest_volume.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "support/storage/disk_fixture.h"
#include "support/storage/external_disks.h"
#include "support/storage/space_list_fixture.h"
#include "support/devices/sys_block.h"
#include "support/harness/syslog_capture.h"

using kest::test::kMiB;
using kest::test::LineOnly;
using kest::test::Mounted;
using kest::test::WriteFile;

namespace {

// A comparable copy of one list node without its link. The strings are owned, so it outlives the
// freed list. The order of the fields is the order in which NodeOf and the tables of expected
// nodes fill them; moving one of the integers would still compile but put values in the wrong
// place.
struct Node {
    int number;
    int type;
    int containerType;
    int fsId;
    std::string device;
    int mounted;
    std::string path;
    uint64_t freeBytes;
    uint64_t totalBytes;
    int writable;

    bool operator==(const Node &o) const
    {
        return number == o.number && type == o.type && containerType == o.containerType &&
               fsId == o.fsId && device == o.device && mounted == o.mounted && path == o.path &&
               freeBytes == o.freeBytes && totalBytes == o.totalBytes && writable == o.writable;
    }
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in Node's
// namespace; without it, a failed comparison would print the raw bytes of the node.
void PrintTo(const Node &n, std::ostream *out)
{
    *out << "{" << n.path << " #" << n.number << " class " << n.type << " container "
         << n.containerType << " fs " << n.fsId << " " << n.device
         << (n.mounted ? " mounted" : " not mounted") << " free " << n.freeBytes << " total "
         << n.totalBytes << (n.writable ? " writable" : " read-only") << "}";
}

Node NodeOf(const KESTVOLINFOLIST &n)
{
    // Filled by position: each value must stand where Node declares its field.
    return {n.number,  n.type,   n.containerType, n.fsId,       n.szDevice,
            n.mounted, n.szPath, n.freeBytes,     n.totalBytes, n.writable};
}

// The nodes of a list, which is freed.
std::vector<Node> Nodes(KESTVOLINFOLIST *list)
{
    // The nodes are copied before the list is freed. A null list gives an empty vector, so callers
    // that expect no nodes can use the same path.
    std::vector<Node> nodes;
    for (const KESTVOLINFOLIST *n = list; n != nullptr; n = n->pNext) {
        nodes.push_back(NodeOf(*n));
    }
    KESTMountVolInfoFree(list);
    return nodes;
}

// Takes ownership of the list as well, since Nodes frees it.
std::vector<std::string> Paths(KESTVOLINFOLIST *list)
{
    std::vector<std::string> paths;
    for (const Node &node : Nodes(list)) {
        paths.push_back(node.path);
    }
    return paths;
}

// The bus and device number have to agree with those in the USB table, as in sdq at 2 and 5. The
// serial is built from the device number, SERIAL5 for that disk, so no two disks of the fixture
// share one.
kest::test::UsbListDevice UsbDisk(int bus, int devNum)
{
    kest::test::UsbListDevice device;
    device.bus = bus;
    device.devNum = devNum;
    device.vendorId = 0x0781;
    device.productId = 0x5567;
    device.serial = "SERIAL" + std::to_string(devNum);
    return device;
}

// Internal volumes 1 (on a cache layer, its array on internal and
// expansion-unit disks) and 2 (being built); a USB disk with nothing mounted,
// USB disk 3 with three partitions, the last of which cannot be asked; a USB
// backup disk; an eSATA disk with a share. USB disk 3 is being formatted.
class MountVolList : public testing::Test {
protected:
    void SetUp() override
    {
        kest::test::WriteSettings(
            "/etc.defaults/kestinfo.conf",
            {{"usbportcfg", "0x30000"}, {"esataportcfg", "0x40000"}, {"internalportcfg", "0xf"}});
        // Volume 2 is put in before volume 1, so the sorted order the tests expect cannot simply
        // be the order of the space list. Volume 1 also names a cache layer, which is the device
        // it is mounted from and the one its node must show.
        spaces_.Set({{"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL, SPACE_FLAG_BUILDING},
                     {"/volume1", "/dev/md2", SPACE_CONTAINER_CROSS, 0, "/dev/mapper/cachedev1"}});
        kest::test::MountVolume("/volume1", 24 * kMiB, "/dev/mapper/cachedev1");
        kest::test::MountVolume("/volume2", 12 * kMiB, "/dev/md3");

        kest::test::MakeDiskImage("/dev/sdp", 64 * kMiB);
        kest::test::MakeDiskImage("/dev/sdq", 64 * kMiB);
        kest::test::MakeDiskImage("/dev/sdr", 64 * kMiB);
        // The image has to exist first, since this marks its contents as a backup disk; the disk's
        // mounted partition must then stay out of the list.
        kest::test::WriteBackupDisk("/dev/sdr");
        kest::test::MakeDiskImage("/dev/sds", 32 * kMiB);
        kest::test::WriteUsbTab({{"sdp", 2, 4}, {"sdq", 2, 5}, {"sdr", 2, 6}});
        kest::test::WriteUsbDeviceList(
            kest::test::UsbDeviceListText({UsbDisk(2, 4), UsbDisk(2, 5), UsbDisk(2, 6)}));
        kest::test::WriteSataTab({"sds"});
        kest::test::AddSysBlockEntry("sds");
        kest::test::WriteGuidTable(KEST_USB_GUID_TAB, {{"sdq", "GUID-Q"}, {"sdr", "GUID-R"}});
        // Numbers exist for sdq and sdr but not for sdp, which has no GUID either and is never
        // mounted.
        kest::test::WriteNumberMap(KEST_USB_NUMBER_MAP, {{3, "GUID-Q"}, {4, "GUID-R"}});
        kest::test::WriteGuidTable(KEST_ESATA_GUID_TAB, {{"sds", "GUID-S"}});
        kest::test::WriteNumberMap(KEST_ESATA_NUMBER_MAP, {{1, "GUID-S"}});
        kest::test::WriteShareConf({{"Media", "/volumeSATA1/satashare1-1"}});
        kest::test::WriteApplyStates({{"sdq", "formatting"}});
        // The mounts have to be there before the file is written, or it would land in the folder
        // beneath and take no room on the disk's file system.
        ShowDisks();
        // 1 MiB and a byte in use: the free room rounds up to 15 MiB.
        WriteFile("/volumeUSB3/usbshare3-1/data", std::string(kMiB + 1, 'x'));
    }

    // The mount table of the disks (the mounts made once), with these options
    // for the USB disk's second partition and the eSATA disk.
    static void ShowDisks(const std::string &secondOptions = "rw,relatime",
                          const std::string &sataOptions = "rw,relatime")
    {
        // The third partition has a line in the table but no mount behind it, so its sizes cannot
        // be read and no node is made for it.
        kest::test::ShowMounts({
            Mounted("/dev/sdq1", "/volumeUSB3/usbshare3-1", "vfat", "rw,relatime", 16 * kMiB),
            Mounted("/dev/sdq2", "/volumeUSB3/usbshare3-2", "fuseblk", secondOptions, 8 * kMiB),
            LineOnly("/dev/sdq3", "/volumeUSB3/usbshare3-3"),
            Mounted("/dev/sdr1", "/volumeUSB4/usbbackup", "vfat"),
            Mounted("/dev/sds1", "/volumeSATA1/satashare1-1", "ext4", sataOptions, 32 * kMiB),
        });
    }

    kest::test::SpaceList spaces_;
};

TEST_F(MountVolList, ListsESataThenUsbNodesLastMadeFirstThenTheInternalVolumesByNumber)
{
    // Five nodes remain: the partition that cannot be asked, the backup disk and the unmounted sdp
    // are left out. Both USB nodes are read-only because their disk is being formatted, and volume
    // 2 because it is being built. External nodes carry the bare disk name here, sdq and not the
    // partition.
    EXPECT_EQ(Nodes(KESTMountVolAllEnum(nullptr, 0xF)),
              (std::vector<Node>{
                  {1, KEST_VOLUME_SATA, 0, KEST_FS_EXT4, "sds", 1, "/volumeSATA1/satashare1-1",
                   32 * kMiB, 32 * kMiB, 1},
                  {3, KEST_VOLUME_USB, 0, KEST_FS_NTFS, "sdq", 1, "/volumeUSB3/usbshare3-2",
                   8 * kMiB, 8 * kMiB, 0},
                  {3, KEST_VOLUME_USB, 0, KEST_FS_VFAT, "sdq", 1, "/volumeUSB3/usbshare3-1",
                   15 * kMiB, 16 * kMiB, 0},
                  {1, KEST_VOLUME_INTERNAL, SPACE_CONTAINER_CROSS, KEST_FS_EXT3,
                   "/dev/mapper/cachedev1", 1, "/volume1", 24 * kMiB, 24 * kMiB, 1},
                  {2, KEST_VOLUME_INTERNAL, SPACE_CONTAINER_INTERNAL, KEST_FS_EXT3, "/dev/md3", 1,
                   "/volume2", 12 * kMiB, 12 * kMiB, 0},
              }));

    // A mask of 0 does not mean nothing: it lists the internal volumes, just as their own bit
    // does. With only an external bit set, the internal ones are left out.
    const struct {
        int mask;
        std::vector<std::string> paths;
    } masks[] = {
        {0, {"/volume1", "/volume2"}},
        {KEST_VOLUME_INTERNAL_X, {"/volume1", "/volume2"}},
        {KEST_VOLUME_USB, {"/volumeUSB3/usbshare3-2", "/volumeUSB3/usbshare3-1"}},
        {KEST_VOLUME_SATA, {"/volumeSATA1/satashare1-1"}},
    };
    for (const auto &c : masks) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(Paths(KESTMountVolAllEnum(nullptr, c.mask)), c.paths);
    }
}

TEST_F(MountVolList, TheApplyStateAndTheDamageDecideWhetherAUsbNodeIsWritable)
{
    // The second partition is marked corrupt, so it stays read-only in every case; only the first
    // follows the disk's apply state.
    ShowDisks("rw,corrupt");
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> states;
        std::vector<int> writable;  // usbshare3-2, usbshare3-1
    } cases[] = {
        {"no apply states", {}, {0, 0}},       {"being checked", {{"sdq", "fsck"}}, {0, 0}},
        {"failed", {{"sdq", "fail"}}, {0, 0}}, {"being set up", {{"sdq", "init"}}, {0, 0}},
        {"done", {{"sdq", "done"}}, {0, 1}},   {"another disk's", {{"sdr", "formatting"}}, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without a file of states the disk does not count as ready, whereas a file that merely
        // does not mention it leaves it ready, as the last case shows.
        if (c.states.empty()) {
            unlink(KEST_USB_APPLY_STATE);
        } else {
            kest::test::WriteApplyStates(c.states);
        }
        std::vector<int> writable;
        for (const Node &node : Nodes(KESTMountVolAllEnum(nullptr, KEST_VOLUME_USB))) {
            writable.push_back(node.writable);
        }
        EXPECT_EQ(writable, c.writable);
        // The second entry belongs to the undamaged partition, so it must equal the disk's
        // readiness.
        EXPECT_EQ(KESTUSBDiskIsReady("sdq"), c.writable[1]);
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "KESTUSBDiskIsReady (%d) Failed to get usb disk [sdq] status"));
    EXPECT_EQ(KESTUSBDiskIsReady(nullptr), 0);

    // States someone else laid there tell nothing, as if missing; a reader
    // leaves them where they are.
    for (bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to root's states" : "another user's file");
        unlink(KEST_USB_APPLY_STATE);
        // The state says "done", which would make the disk ready if it were believed, so the 0
        // below can only come from the file's owner or from its being a link.
        kest::test::WriteApplyStates({{"sdq", "done"}});
        if (link) {
            ASSERT_EQ(rename(KEST_USB_APPLY_STATE, "/tmp/states"), 0);
            ASSERT_EQ(symlink("/tmp/states", KEST_USB_APPLY_STATE), 0);
        } else {
            ASSERT_EQ(chown(KEST_USB_APPLY_STATE, 65534, 65534), 0);
        }
        struct stat before = {};
        // lstat looks at the link itself and not at its target. The same inode and owner
        // afterwards show that the reader neither replaced nor took over what it refused.
        ASSERT_EQ(lstat(KEST_USB_APPLY_STATE, &before), 0);
        EXPECT_EQ(KESTUSBDiskIsReady("sdq"), 0);
        struct stat after = {};
        ASSERT_EQ(lstat(KEST_USB_APPLY_STATE, &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

TEST_F(MountVolList, AVolumeUnderAPathIsItsMountedExternalFolderOrItsInternalVolume)
{
    // The list is given out of order, and volume 3 has no mount, which covers a known volume
    // without a file system: it is found, but with no sizes and not writable.
    spaces_.Set({{"/volume2", "/dev/md3"}, {"/volume3", "/dev/md4"}, {"/volume1", "/dev/md2"}});
    // A whole disk mounted read-only at the volume folder itself.
    kest::test::MountVolume("/volumeUSB5", 4 * kMiB, "/dev/sdr");
    kest::test::RemountVolume("/volumeUSB5", true);
    ShowDisks();
    // Unlike the list, a single lookup gives the partition as device, marks the container as
    // external, and keeps the exact free bytes. The file of 1 MiB and a byte takes 257 blocks of
    // 4096, so 15 MiB less 4096 bytes remain, where the list rounds up to 15 MiB. The node is
    // writable although the disk is being formatted, because only its mount is looked at. The path
    // below /volumeUSB5 resolves to that folder, since the disk is mounted there directly.
    const struct {
        const char *path;
        int result;
        Node node;
        int code;
    } cases[] = {
        {"/volumeUSB3/usbshare3-1/photos",
         0,
         {3, KEST_VOLUME_USB, KEST_VOLUME_CONTAINER_EXTERNAL, KEST_FS_VFAT, "/dev/sdq1", 1,
          "/volumeUSB3/usbshare3-1", 15 * kMiB - 4096, 16 * kMiB, 1},
         0},
        {"/volumeUSB5/usbshare/x",
         0,
         {5, KEST_VOLUME_USB, KEST_VOLUME_CONTAINER_EXTERNAL, KEST_FS_EXT3, "/dev/sdr", 1,
          "/volumeUSB5", 4 * kMiB, 4 * kMiB, 0},
         0},
        {"/volumeSATA1/satashare1-1",
         0,
         {1, KEST_VOLUME_SATA, KEST_VOLUME_CONTAINER_EXTERNAL, KEST_FS_EXT4, "/dev/sds1", 1,
          "/volumeSATA1/satashare1-1", 32 * kMiB, 32 * kMiB, 1},
         0},
        {"/volume1/share/x",
         0,
         {1, KEST_VOLUME_INTERNAL, SPACE_CONTAINER_INTERNAL, KEST_FS_EXT3, "/dev/md2", 1,
          "/volume1", 24 * kMiB, 24 * kMiB, 1},
         0},
        {"/volume3",
         0,
         {3, KEST_VOLUME_INTERNAL, SPACE_CONTAINER_INTERNAL, KEST_FS_UNKNOWN, "/dev/md4", 0,
          "/volume3", 0, 0, 0},
         0},
        {"/volume4/x", -1, {}, QLIB_ERR_NO_SUCH_ENTRY},
        {"/volumeUSB6/usbshare6-1", -1, {}, QLIB_ERR_NO_SUCH_ENTRY},
        {"volume1/share", -1, {}, QLIB_ERR_BAD_PARAMETER},
        {"/tmp/x", -1, {}, QLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        KESTVOLINFOLIST node;
        // The caller's memory starts as rubbish, so the null link checked below has to be written
        // by the function, along with the other fields.
        memset(&node, 0x55, sizeof node);
        QLIBCErrSetCode(0);
        ASSERT_EQ(KESTMountVolInfoGet(c.path, &node), c.result);
        if (c.result == 0) {
            EXPECT_EQ(NodeOf(node), c.node);
            EXPECT_EQ(node.pNext, nullptr);
        } else {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        }
    }
}

TEST_F(MountVolList, AVolumeIsWritableWhenItsNodeSaysSo)
{
    spaces_.Set({{"/volume2", "/dev/md3", SPACE_CONTAINER_INTERNAL, SPACE_FLAG_BUILDING},
                 {"/volume3", "/dev/md4"},
                 {"/volume1", "/dev/md2"}});
    // The eSATA disk is shown read-only this time, which gives the table an external path that is
    // found but not writable.
    ShowDisks("rw,relatime", "ro,relatime");
    const struct {
        const char *path;
        int writable;
        int code;
    } cases[] = {
        {"/volume1/share", 1, 0},
        {"/volume2/share", 0, 0},  // being built
        {"/volume3/share", 0, 0},  // not mounted
        // mounted read-write, whatever the disk's apply state
        {"/volumeUSB3/usbshare3-1/photos", 1, 0},
        {"/volumeSATA1/satashare1-1/x", 0, 0},
        {"/volume4/share", 0, QLIB_ERR_NO_SUCH_ENTRY},
        {"/tmp/share", 0, QLIB_ERR_INVALID_PATH},
        {nullptr, 0, QLIB_ERR_BAD_PARAMETER},
    };
    // The error state tells only after a failure: the space list leaves the
    // codes of lookups it answers without (a space with no layer). An answer
    // is no failure when nothing was logged of its path.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "null");
        // Cleared for each case, or the code of an earlier failure could satisfy a later one.
        QLIBCErrSetCode(0);
        EXPECT_EQ(KESTVolumeIsWritable(c.path), c.writable);
        if (c.code != 0) {
            EXPECT_EQ(QLIBCErrGet(), c.code);
        } else {
            // The log messages put the path in brackets. Searching with them keeps a path from
            // matching inside a longer one.
            for (const std::string &text : kest::test::SyslogTexts(LOG_ERR)) {
                EXPECT_EQ(text.find("[" + std::string(c.path) + "]"), std::string::npos) << text;
            }
        }
    }
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "volume_is_writable.cpp:%d Fail to parse volume path from [/tmp/share]"));
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR,
                               "volume_is_writable.cpp:%d Fail to get mount volume info of path "
                               "[/volume4/share]. [0x0600 mount_vol_info_get.cpp:%d]"));
}

TEST(MountVolInternal, AreSortedByNumberAndNoneWhenASpaceIsNoVolume)
{
    kest::test::SpaceList spaces;
    // Three spaces end up with number 1, /volumeX1 among them. Putting each node in front reverses
    // the order to volume_1, md3, sdy1, md2, md4; sorting by number without reordering equals then
    // gives volume_1, sdy1 and md2, followed by md3 and md4.
    spaces.Set({{"/volume3", "/dev/md4"},
                {"/volume1", "/dev/md2"},
                {"/volumeX1", "/dev/sdy1"},
                {"/volume2", "/dev/md3"},
                {"/volume1", "/dev/vg1/volume_1"}});
    // Equal numbers keep the order the nodes were put in front in.
    std::vector<std::string> devices;
    for (const Node &node : Nodes(KESTMountVolInfoEnum(nullptr))) {
        devices.push_back(node.device);
    }
    EXPECT_EQ(devices, (std::vector<std::string>{"/dev/vg1/volume_1", "/dev/sdy1", "/dev/md2",
                                                 "/dev/md3", "/dev/md4"}));

    // A volume in the map whose path names no volume.
    spaces.Set({{"/volume1", "/dev/md2"}, {"/volumeData", "/dev/md3"}});
    // One path that cannot be parsed discards the whole list, volume 1 included, rather than
    // returning part of it.
    EXPECT_EQ(KESTMountVolInfoEnum(nullptr), nullptr);
    EXPECT_TRUE(kest::test::SyslogLike(
        LOG_ERR, "mount_vol_info_enum.cpp:%d Failed to parse volume path: /volumeData"));

    spaces.Break();
    EXPECT_EQ(KESTMountVolAllEnum(nullptr, 0xF), nullptr);
    EXPECT_TRUE(
        kest::test::SyslogLike(LOG_ERR, "mount_vol_info_enum.cpp:%d failed to enum volume info"));
    // A null list has to be accepted, because Nodes passes on whatever the listing returned.
    KESTMountVolInfoFree(nullptr);
}

// eSATA disks sdg and sdh, sdh mounted: what sdg is must not hide sdh. The
// disks are walked in name order, each node put in front.
TEST(MountVolESata, NoDiskHidesTheDisksAfterIt)
{
    kest::test::WriteSettings(
        "/etc.defaults/kestinfo.conf",
        {{"usbportcfg", "0x30000"}, {"esataportcfg", "0xc0"}, {"internalportcfg", "0xf"}});
    kest::test::WriteSataTab({"sdg", "sdh"});
    kest::test::WriteGuidTable(KEST_ESATA_GUID_TAB, {{"sdg", "GUID-G"}, {"sdh", "GUID-H"}});
    kest::test::WriteNumberMap(KEST_ESATA_NUMBER_MAP, {{1, "GUID-G"}, {2, "GUID-H"}});
    kest::test::WriteApplyStates({});
    for (const char *disk : {"sdg", "sdh"}) {
        kest::test::MakeDiskImage(std::string("/dev/") + disk, 64 * kMiB);
        kest::test::AddSysBlockEntry(disk);
    }
    // The sizes differ, 16 MiB here and 8 MiB for sdg, so that a node filled from the wrong disk
    // would not compare equal.
    const Node sdh = {
        2,         KEST_VOLUME_SATA, 0, KEST_FS_EXT4, "sdh", 1, "/volumeSATA2/satashare2-1",
        16 * kMiB, 16 * kMiB,        1};
    const Node sdg = {
        1,        KEST_VOLUME_SATA, 0, KEST_FS_EXT4, "sdg", 1, "/volumeSATA1/satashare1-1",
        8 * kMiB, 8 * kMiB,         1};
    const auto sdhMount =
        Mounted("/dev/sdh1", "/volumeSATA2/satashare2-1", "ext4", "rw,relatime", 16 * kMiB);
    const struct {
        const char *what;
        bool backup;
        std::vector<kest::test::ExternalMount> mounts;
        std::vector<Node> nodes;
    } cases[] = {
        {"sdg not mounted", false, {sdhMount}, {sdh}},
        {"both mounted",
         false,
         {Mounted("/dev/sdg1", "/volumeSATA1/satashare1-1", "ext4", "rw,relatime", 8 * kMiB),
          sdhMount},
         {sdh, sdg}},
        {"sdg a backup disk",
         true,
         {Mounted("/dev/sdg1", "/volumeSATA1/satabackup"), sdhMount},
         {sdh}},
        {"sdg a backup disk, not mounted", true, {sdhMount}, {sdh}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The disk is made anew in each round and marked only where the case asks for it, so no
        // round depends on what the one before left on it.
        kest::test::MakeDiskImage("/dev/sdg", 64 * kMiB);
        if (c.backup) {
            kest::test::WriteBackupDisk("/dev/sdg");
        }
        kest::test::ShowMounts(c.mounts);
        EXPECT_EQ(Nodes(KESTMountVolAllEnum(nullptr, KEST_VOLUME_SATA)), c.nodes);
    }
}

TEST(MountVolExternal, NoneWithoutExternalDisks)
{
    kest::test::SpaceList spaces;
    kest::test::SetExternalPorts();
    // An internal volume exists, so a null result shows that masks with only external bits do not
    // fall back to it.
    spaces.Set({{"/volume1", "/dev/md2"}});
    for (int mask : {KEST_VOLUME_USB, KEST_VOLUME_SATA, KEST_VOLUME_USB | KEST_VOLUME_SATA}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(KESTMountVolAllEnum(nullptr, mask), nullptr);
    }
    // A table of disks that are not there, and no eSATA disk in /sys/block.
    kest::test::WriteUsbTab({{"sdq", 2, 5}});
    // Being named in the tables is not enough: neither disk has an image here, so the listing
    // still yields no node.
    kest::test::WriteSataTab({"sdu"});
    EXPECT_EQ(KESTMountVolAllEnum(nullptr, KEST_VOLUME_USB | KEST_VOLUME_SATA), nullptr);
}

}  // namespace
