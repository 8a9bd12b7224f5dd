/*
 * Stats or opens the entry "rsrc" beneath a path, so "/a/b" leads to "/a/b/rsrc". Outside an
 * appliance build the simulation is asked first, and its result counts only when it sets the flag.
 */
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "plat_xattr.h"

#if !KEST_APPLIANCE
#include "sim/fs_sim_device.h"
#endif

namespace {

std::string RsrcPath(const char *path)
{
    return std::string(path) + "/rsrc";
}

}  // namespace

int PlatRsrcStat(const char *path, struct stat *st)
{
#if !KEST_APPLIANCE
    bool simulated = false;
    int result = kest::fssim::device::RsrcStat(path, st, &simulated);
    if (simulated) {
        return result;
    }
#endif
    // A std::string cannot be built from null, so null is answered here with EFAULT.
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    return stat(RsrcPath(path).c_str(), st);
}

FILE *PlatRsrcOpen(const char *path, const char *mode)
{
#if !KEST_APPLIANCE
    bool simulated = false;
    FILE *file = kest::fssim::device::RsrcOpen(path, mode, &simulated);
    if (simulated) {
        return file;
    }
#endif
    if (path == nullptr) {
        errno = EFAULT;
        return nullptr;
    }
    return fopen(RsrcPath(path).c_str(), mode);
}
