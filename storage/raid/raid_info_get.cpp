/*
 * Reads one md array into a newly allocated record. KESTRaidInfoGet checks the path, opens the
 * device and hands both record and descriptor to an ArrayReader, whose Read fills the record
 * through ioctls, sysfs and the disk list. Read works in a fixed order, since the sizes depend on
 * the level and the status decision on the disk list. Only a complete read releases the record to
 * the caller; otherwise the reader's destructor frees it.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/raid/md_u.h>
#include <unistd.h>

#include "kest_raid.h"
#include "owned_ptr.h"
#include "plat_md.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "md_names.h"
#include "md_driver.h"

namespace {

// A read that fills all 50 bytes may be cut short and is rejected; the extra byte in the buffer
// keeps the text terminated.
constexpr int kComponentReadMax = 50;

// component_size of the array behind the open device, in KB; 0 when it
// cannot be read.
uint64_t ComponentSizeKB(int fd)
{
    unsigned major = 0;
    unsigned minor = 0;
    if (PlatMdDeviceNumbersGet(fd, &major, &minor) != 0) {
        return 0;
    }
    char path[96];
    int mdp = kest::storage::MdpMajor();
    // Partitionable arrays have their own block major and 64 minors each, so minor 128 is md_d2;
    // otherwise the minor is the array number.
    if (mdp >= 0 && major == static_cast<unsigned>(mdp)) {
        snprintf(path, sizeof path, "/sys/block/md_d%u/md/component_size", minor / 64);
    } else {
        snprintf(path, sizeof path, "/sys/block/md%u/md/component_size", minor);
    }
    int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return 0;
    }
    char text[kComponentReadMax + 1] = {};
    ssize_t got = read(file, text, kComponentReadMax);
    close(file);
    if (got <= 0 || got == kComponentReadMax) {
        return 0;
    }
    return strtoull(text, nullptr, 10);
}

class ArrayReader {
public:
    ArrayReader(RAID_INFO *info, int fd) : info_(info), fd_(fd) {}

    RAID_INFO *Release() { return info_.release(); }

    // 1 read, 0 not running, -1.
    int Read();

private:
    kest::base::OwnedPtr<RAID_INFO, KESTRaidInfoFree> info_;
    kest::base::UniqueFd fd_;
};

int ArrayReader::Read()
{
    mdu_array_info_t array{};
    if (KESTRaidIoctlInfo(fd_.Get(), &array) != 0) {
        if (QLIBCErrGet() == QLIB_ERR_NO_SUCH_ENTRY) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to ioctl for raid status, errno=0X%X", QLIBCErrGet());
        return -1;
    }
    info_->majorVersion = array.major_version;
    info_->minorVersion = array.minor_version;
    info_->level = kest::storage::RaidLevelCode(array.level);
    if (info_->level == 0) {
        // The status decision refuses it below.
        QLIB_LOG(LOG_DEBUG, "%s:%d Not supported RAID level: %d", array.level);
    }
    info_->designedDisks = array.raid_disks;
    info_->activeDisks = array.active_disks;
    info_->spareDisks = array.spare_disks;

    if (KESTRaidIoctlSize(fd_.Get(), &info_->devSize) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to ioctl for raid size, errno=0X%X", QLIBCErrGet());
        return -1;
    }

    uint64_t usedKB = 0;
    // The ioctl gives the member size as a 32-bit count of KB, too small for large members. Apart
    // from version 0 metadata it is used only for arrays under 4 GiB and when it is not zero; the
    // others ask sysfs. A count of 1048576 KB is stored as 1073741824 bytes.
    if (array.major_version == 0 || (info_->devSize < 0xFFFFFFFFull && array.size != 0)) {
        usedKB = static_cast<uint64_t>(static_cast<int64_t>(array.size));
    } else {
        usedKB = ComponentSizeKB(fd_.Get());
    }
    // Members of these levels can differ in size, so there is no common used size to report.
    if (info_->level == RAID_LEVEL_RAID0 || info_->level == RAID_LEVEL_LINEAR) {
        usedKB = 0;
    }
    info_->usedDevSize = usedKB * 1024;

    if (KESTRaidDiskListGet(info_->szDevPath, &info_->pDiskList) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get disk list for /dev/md%d, errno=0X%X", info_->mdNum,
                 QLIBCErrGet());
        return -1;
    }
    if (KESTRaidRebuildStatusGet(fd_.Get(), &info_->sync) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to get sync status of /dev/md%d, errno=0X%X",
                 info_->mdNum, QLIBCErrGet());
        return -1;
    }
    // Counting failed disks cannot settle a RAID10, where it matters which copies were lost, so
    // the driver is asked for the status.
    if (array.level == 10) {
        if (KESTRaidIoctlStatus(fd_.Get(), &info_->status) != 0) {
            QLIB_LOG(LOG_DEBUG, "%s:%d Failed to ioctl raid10 status, errno=0X%X", QLIBCErrGet());
            return -1;
        }
    } else if (KESTRaidDecideStatus(&array, info_->pDiskList, &info_->status) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to decide raid status for /dev/md%d, errno=0X%X",
                 info_->mdNum, QLIBCErrGet());
        return -1;
    }
    return 1;
}

}  // namespace

// Returns 1 with *ppInfo owned by the caller, 0 when the array is not running, or -1; *ppInfo is
// written only on 1.
int KESTRaidInfoGet(const char *szDevPath, RAID_INFO **ppInfo)
{
    if (szDevPath == nullptr || ppInfo == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int number = 0;
    if (!kest::storage::MdNumberOf(szDevPath, &number)) {
        QLIB_LOG(LOG_DEBUG, "%s:%d invalide path %s, errno=%m", szDevPath);
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    RAID_INFO *info = KESTRaidInfoAlloc();
    if (info == nullptr) {
        return -1;
    }
    info->mdNum = number;
    snprintf(info->szDevPath, sizeof info->szDevPath, "%s", szDevPath);
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%m", szDevPath);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        KESTRaidInfoFree(info);
        return -1;
    }
    // From here on the reader frees the record and closes the descriptor; doing either by hand
    // would do it twice.
    ArrayReader reader(info, fd);
    int result = reader.Read();
    if (result == 1) {
        *ppInfo = reader.Release();
    }
    return result;
}
