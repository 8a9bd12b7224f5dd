/*
 * Asks the kernel about a file system, then, outside an appliance build, replaces the type alone
 * if the file's device number is marked.
 */
#include "plat_statfs.h"

#include <sys/stat.h>

#if !KEST_APPLIANCE
#include "plat_fs_sim.h"

namespace {

// The simulated kind of the file's file system, over what the kernel said.
void TakeMarkedKind(const struct stat &file, struct statfs *st)
{
    // Zero means no mark, and the kernel's type stays.
    if (unsigned long magic = kest::fssim::MarkedMagic(file.st_dev)) {
        st->f_type = static_cast<decltype(st->f_type)>(magic);
    }
}

}  // namespace
#endif

int PlatStatfs(const char *path, struct statfs *st)
{
    if (statfs(path, st) != 0) {
        return -1;
    }
#if !KEST_APPLIANCE
    struct stat file;
    // If this stat fails, the kernel's answer stands and the call still succeeds.
    if (stat(path, &file) == 0) {
        TakeMarkedKind(file, st);
    }
#endif
    return 0;
}

int PlatFstatfs(int fd, struct statfs *st)
{
    if (fstatfs(fd, st) != 0) {
        return -1;
    }
#if !KEST_APPLIANCE
    struct stat file;
    if (fstat(fd, &file) == 0) {
        TakeMarkedKind(file, st);
    }
#endif
    return 0;
}
