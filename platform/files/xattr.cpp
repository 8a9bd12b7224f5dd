/*
 * Extended attribute calls on a path, their arguments passed unchanged to the C library on the
 * appliance and to the simulation elsewhere.
 */
#include <attr/xattr.h>

#include "plat_xattr.h"

#if !KEST_APPLIANCE
#include "sim/fs_sim_device.h"
#endif

ssize_t PlatListxattr(const char *path, char *list, size_t size)
{
#if KEST_APPLIANCE
    return listxattr(path, list, size);
#else
    return kest::fssim::device::Listxattr(path, list, size);
#endif
}

ssize_t PlatGetxattr(const char *path, const char *name, void *value, size_t size)
{
#if KEST_APPLIANCE
    // A size of 0 asks only for the value's length; a buffer too small fails with ERANGE.
    return getxattr(path, name, value, size);
#else
    return kest::fssim::device::Getxattr(path, name, value, size);
#endif
}

int PlatSetxattr(const char *path, const char *name, const void *value, size_t size, int flags)
{
#if KEST_APPLIANCE
    return setxattr(path, name, value, size, flags);
#else
    return kest::fssim::device::Setxattr(path, name, value, size, flags);
#endif
}
