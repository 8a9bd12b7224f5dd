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

#include "full_io.h"
#include "plat_block.h"
#include "plat_md.h"
#include "unique_fd.h"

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
    kest::base::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.Valid()) {
        kest::base::ReadAll(fd.Get(), &content);
    }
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

// An attribute's text (at most Size bytes of it) as parse reads it into
// *status; -1 with errno when it cannot be read.
template <size_t Size, typename Status>
int FromAttribute(const char *path, int (*parse)(const char *, Status *), Status *status)
{
    char text[Size];
    if (!ReadText(path, text, sizeof text)) {
        return -1;
    }
    return parse(text, status);
}

// The same for "/sys/block/<name>/md/<attribute>" of an array by its name.
template <size_t Size, typename Status>
int FromNamedAttribute(const char *szName, const char *attribute,
                       int (*parse)(const char *, Status *), Status *status)
{
    if (szName == nullptr || status == nullptr || strchr(szName, '/') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    char path[128];
    snprintf(path, sizeof path, "/sys/block/%s/md/%s", szName, attribute);
    return FromAttribute<Size>(path, parse, status);
}

#if !KEST_APPLIANCE
// A simulated array: the simulation's side of each call. The calls below
// reach it only through a template parameter, so that an appliance build,
// which has no simulation, never names it.
struct SimulatedMd {
    unsigned number;
    int ArrayInfo(mdu_array_info_t *pInfo) const
    {
        return kest::mdsim::device::ArrayInfo(number, pInfo);
    }
    int Size(int fd, uint64_t *pBytes) const
    {
        return kest::mdsim::device::Size(number, fd, pBytes);
    }
    int SyncStatus(PLAT_MD_SYNC_STATUS *pStatus) const
    {
        return kest::mdsim::device::SyncStatus(number, pStatus);
    }
    int Raid10Status(int *pStatus) const
    {
        return kest::mdsim::device::Raid10Status(number, pStatus);
    }
    int Numbers(unsigned *pMajor, unsigned *pMinor) const
    {
        return kest::mdsim::device::Numbers(number, pMajor, pMinor);
    }
};
#endif

// One call on an open md node: EINVAL when an argument is missing, then the
// simulation's answer for a simulated array and the kernel's for any other.
template <typename Simulated, typename Real>
int MdCall(int fd, bool argumentsGiven, Simulated simulated, Real real)
{
    if (!argumentsGiven) {
        errno = EINVAL;
        return -1;
    }
#if !KEST_APPLIANCE
    SimulatedMd md{0};
    if (kest::mdsim::device::Simulated(fd, &md.number)) {
        return simulated(md);
    }
#else
    (void)fd;
    (void)simulated;
#endif
    return real();
}

// A status call on an open md node: the vendor's ioctl on the appliance, the
// array's sysfs attribute as parse reads it elsewhere.
template <size_t Size, typename Status, typename Simulated>
int MdStatusCall(int fd, Status *status, Simulated simulated, unsigned long request,
                 const char *attribute, int (*parse)(const char *, Status *))
{
    return MdCall(fd, status != nullptr, simulated, [&] {
#if KEST_APPLIANCE
        (void)attribute;
        (void)parse;
        return ioctl(fd, request, status) == 0 ? 0 : -1;
#else
        (void)request;
        char path[128];
        if (!SysfsPathOf(fd, attribute, path, sizeof path)) {
            return -1;
        }
        return FromAttribute<Size>(path, parse, status);
#endif
    });
}

}  // namespace

int PlatMdArrayInfoGet(int fd, mdu_array_info_t *pInfo)
{
    return MdCall(
        fd, pInfo != nullptr, [&](auto md) { return md.ArrayInfo(pInfo); },
        [&] { return ioctl(fd, GET_ARRAY_INFO, pInfo) == 0 ? 0 : -1; });
}

int PlatMdSizeGet(int fd, uint64_t *pBytes)
{
    return MdCall(
        fd, pBytes != nullptr, [&](auto md) { return md.Size(fd, pBytes); },
        [&] { return PlatDeviceSizeGet(fd, pBytes); });
}

int PlatMdSyncStatusGet(int fd, PLAT_MD_SYNC_STATUS *pStatus)
{
    return MdStatusCall<64>(
        fd, pStatus, [&](auto md) { return md.SyncStatus(pStatus); }, PLAT_MD_IOCTL_SYNC_STATUS,
        "sync_completed", SyncFromText);
}

int PlatMdRaid10StatusGet(int fd, int *pStatus)
{
    return MdStatusCall<32>(
        fd, pStatus, [&](auto md) { return md.Raid10Status(pStatus); }, PLAT_MD_IOCTL_RAID10_STATUS,
        "degraded", Raid10FromText);
}

int PlatMdDeviceNumbersGet(int fd, unsigned *pMajor, unsigned *pMinor)
{
    return MdCall(
        fd, pMajor != nullptr && pMinor != nullptr,
        [&](auto md) { return md.Numbers(pMajor, pMinor); },
        [&] {
            struct stat st;
            if (fstat(fd, &st) != 0) {
                return -1;
            }
            *pMajor = major(st.st_rdev);
            *pMinor = minor(st.st_rdev);
            return 0;
        });
}

int PlatMdSysfsSyncStatusGet(const char *szName, PLAT_MD_SYNC_STATUS *pStatus)
{
    return FromNamedAttribute<64>(szName, "sync_completed", SyncFromText, pStatus);
}

int PlatMdSysfsRaid10StatusGet(const char *szName, int *pStatus)
{
    return FromNamedAttribute<32>(szName, "degraded", Raid10FromText, pStatus);
}
