// The md driver's calls: the kernel's on a real md node, the simulation's on
// any other /dev/mdN (md_sim.cpp).

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "plat_block.h"
#include "plat_md.h"

#if !KEST_APPLIANCE
#include "sim/md_sim_device.h"
#endif

static_assert(PLAT_MD_IOCTL_SYNC_STATUS == _IOR(MD_MAJOR, 0x60, PLAT_MD_SYNC_STATUS) &&
                  PLAT_MD_IOCTL_RAID10_STATUS == _IOR(MD_MAJOR, 0x61, int),
              "the vendor calls' numbers");

namespace {

#if !KEST_APPLIANCE
// "/sys/dev/block/<major>:<minor>/md/<attribute>" of an open real md node.
bool SysfsPathOf(int fd, const char *attribute, char *path, size_t size)
{
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return false;
    }
    snprintf(path, size, "/sys/dev/block/%u:%u/md/%s", major(st.st_rdev), minor(st.st_rdev),
             attribute);
    return true;
}
#endif

// The whole of a sysfs attribute; empty when it cannot be read.
std::string AttributeText(const char *path)
{
    std::string content;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return content;
    }
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        content.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return content;
}

bool ReadText(const char *path, char *text, size_t size)
{
    errno = 0;
    std::string content = AttributeText(path);
    if (content.empty()) {
        errno = errno != 0 ? errno : EIO;
        return false;
    }
    snprintf(text, size, "%s", content.c_str());
    return true;
}

int SyncFromText(const char *text, PLAT_MD_SYNC_STATUS *status)
{
    unsigned long long done = 0;
    unsigned long long total = 0;
    *status = PLAT_MD_SYNC_STATUS{};
    if (strncmp(text, "none", 4) == 0) {
        return 0;
    }
    if (sscanf(text, "%llu / %llu", &done, &total) != 2) {
        errno = EINVAL;
        return -1;
    }
    *status = PLAT_MD_SYNC_STATUS{1, done, total};
    return 0;
}

int Raid10FromText(const char *text, int *status)
{
    char *end = nullptr;
    long missing = strtol(text, &end, 10);
    if (end == text || missing < 0) {
        errno = EINVAL;
        return -1;
    }
    *status = missing == 0 ? 0 : 1;
    return 0;
}

}  // namespace

int PlatMdArrayInfoGet(int fd, mdu_array_info_t *pInfo)
{
    if (pInfo == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    unsigned number = 0;
    if (kest::mdsim::device::Simulated(fd, &number)) {
        return kest::mdsim::device::ArrayInfo(number, pInfo);
    }
#endif
    return ioctl(fd, GET_ARRAY_INFO, pInfo) == 0 ? 0 : -1;
}

int PlatMdSizeGet(int fd, uint64_t *pBytes)
{
    if (pBytes == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    unsigned number = 0;
    if (kest::mdsim::device::Simulated(fd, &number)) {
        return kest::mdsim::device::Size(number, fd, pBytes);
    }
#endif
    return PlatDeviceSizeGet(fd, pBytes);
}

int PlatMdSyncStatusGet(int fd, PLAT_MD_SYNC_STATUS *pStatus)
{
    if (pStatus == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    unsigned number = 0;
    if (kest::mdsim::device::Simulated(fd, &number)) {
        return kest::mdsim::device::SyncStatus(number, pStatus);
    }
#endif
#if KEST_APPLIANCE
    return ioctl(fd, PLAT_MD_IOCTL_SYNC_STATUS, pStatus) == 0 ? 0 : -1;
#else
    char path[128];
    char text[64];
    if (!SysfsPathOf(fd, "sync_completed", path, sizeof path) || !ReadText(path, text, sizeof text)) {
        return -1;
    }
    return SyncFromText(text, pStatus);
#endif
}

int PlatMdRaid10StatusGet(int fd, int *pStatus)
{
    if (pStatus == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    unsigned number = 0;
    if (kest::mdsim::device::Simulated(fd, &number)) {
        return kest::mdsim::device::Raid10Status(number, pStatus);
    }
#endif
#if KEST_APPLIANCE
    return ioctl(fd, PLAT_MD_IOCTL_RAID10_STATUS, pStatus) == 0 ? 0 : -1;
#else
    char path[128];
    char text[32];
    if (!SysfsPathOf(fd, "degraded", path, sizeof path) || !ReadText(path, text, sizeof text)) {
        return -1;
    }
    return Raid10FromText(text, pStatus);
#endif
}

int PlatMdDeviceNumbersGet(int fd, unsigned *pMajor, unsigned *pMinor)
{
    if (pMajor == nullptr || pMinor == nullptr) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    unsigned number = 0;
    if (kest::mdsim::device::Simulated(fd, &number)) {
        return kest::mdsim::device::Numbers(number, pMajor, pMinor);
    }
#endif
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return -1;
    }
    *pMajor = major(st.st_rdev);
    *pMinor = minor(st.st_rdev);
    return 0;
}

int PlatMdSysfsSyncStatusGet(const char *szName, PLAT_MD_SYNC_STATUS *pStatus)
{
    if (szName == nullptr || pStatus == nullptr || strchr(szName, '/') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    char path[128];
    char text[64];
    snprintf(path, sizeof path, "/sys/block/%s/md/sync_completed", szName);
    if (!ReadText(path, text, sizeof text)) {
        return -1;
    }
    return SyncFromText(text, pStatus);
}

int PlatMdSysfsRaid10StatusGet(const char *szName, int *pStatus)
{
    if (szName == nullptr || pStatus == nullptr || strchr(szName, '/') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    char path[128];
    char text[32];
    snprintf(path, sizeof path, "/sys/block/%s/md/degraded", szName);
    if (!ReadText(path, text, sizeof text)) {
        return -1;
    }
    return Raid10FromText(text, pStatus);
}
