// The file-system ids of volumes of the kinds this kernel does not mount,
// through the file-system simulation.

#include <gtest/gtest.h>

#include "kest_fs.h"
#include "support/appliance/appliance.h"
#include "support/storage/simulated_volume.h"

TEST(FSType, VolumesMarkedAsOtherKindsGiveTheirIds)
{
    const struct {
        kest::test::SimulatedVolume volume;
        int id;
    } cases[] = {
        {{"/volumeUSB1/usbshare", "vfat", "/dev/sdq1"}, KEST_FS_VFAT},
        {{"/volumeUSB2/usbshare", "ntfs", "/dev/sdr1"}, KEST_FS_NTFS},
        {{"/volumeUSB3/usbshare", "fuseblk", "/dev/sds1"}, KEST_FS_NTFS},
        {{"/volumeSATA1/satashare1-1", "cifs", "//nas/share"}, KEST_FS_CIFS},
        {{"/volumeUSB4/usbshare", "hfsplus", "/dev/sdt1"}, KEST_FS_HFSPLUS},
    };
    kest::test::MountVolume("/volume1", 4u << 20);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.volume.type);
        kest::test::MountSimulatedVolume(c.volume);
        kest::test::WriteFile(c.volume.mountPoint + "/f", "");
        EXPECT_EQ(KESTGetFSType(c.volume.mountPoint.c_str(), 0), c.id);
        EXPECT_EQ(KESTGetFSType((c.volume.mountPoint + "/f").c_str(), 0), c.id);
        // The records of mounted file systems tell the same kind.
        FS_INFO *info = nullptr;
        ASSERT_EQ(FSInfoGet(c.volume.mountPoint.c_str(), &info), 1);
        EXPECT_EQ(info->fsId, c.id);
        FSInfoFree(info);
    }
    EXPECT_EQ(KESTGetFSType("/volume1", 0), KEST_FS_EXT3);
}
