/*
 * Tells whether the unpacked root file system fits the system partition, returning 1 if it does
 * and 0 if not. The size comes from the RAID device or from the first disk partition, depending on
 * the configuration, and both helpers give it in KB. They return 0 when it can't be read, so any
 * positive need is then refused.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "kest_partition.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "updt_analyze.h"

namespace {

// What a resizable legacy system partition counts as, in KB.
constexpr uint64_t kResizedSysPartitionKB = 361431;

uint64_t RaidSysPartitionKB()
{
    const char *szDevice = "/dev/md0";
    int fd = open(szDevice, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open [%s]", szDevice);
        return 0;
    }
    uint64_t bytes = 0;
    int rc = ioctl(fd, BLKGETSIZE64, &bytes);
    close(fd);
    if (rc < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to ioctl get size [BLKGETSIZE64]");
        return 0;
    }
    return bytes >> 10;
}

uint64_t DiskSysPartitionKB()
{
    uint64_t start = 0;
    uint32_t typeId = 0;
    uint64_t sectors = RCPartitionConfigs(1, "/dev/hda", &start, &typeId);
    // This test must precede the halving below, or the error value would pass as an enormous
    // partition. Sectors are 512 bytes, so 530082 of them make 265041 KB.
    if (sectors == UINT64_MAX) {
        QLIB_LOG(LOG_ERR, "%s:%d RCPartitionConfigs(/dev/hda1) failed");
        return 0;
    }
    return UPDTIsSysPartitionResizable(sectors) ? kResizedSysPartitionKB : sectors / 2;
}

}  // namespace

int UPDTCheckSysPartitionSize(int64_t extractSize)
{
    // Room to work in beside the unpacked root file system.
    const int64_t margin = 10240;
    const int64_t need = extractSize > INT64_MAX - margin ? INT64_MAX : extractSize + margin;
    uint64_t have = QLIBCConfSupportRaid() ? RaidSysPartitionKB() : DiskSysPartitionKB();
    // The sign is tested before the cast, since a negative need would turn into a huge unsigned
    // number. With an extractSize of 300000 the need is 310240 KB, which fits 361431 but not
    // 265041.
    if (need > 0 && static_cast<uint64_t>(need) > have) {
        QLIB_LOG(LOG_ERR, "%s:%d System Partition is not sufficient. (%llu < %lld)",
                 static_cast<unsigned long long>(have), static_cast<long long>(need));
        return 0;
    }
    return 1;
}
