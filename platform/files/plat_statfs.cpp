#include "plat_statfs.h"

#include <sys/stat.h>

#if !KEST_APPLIANCE
#include "plat_fs_sim.h"
#endif

int PlatStatfs(const char *path, struct statfs *st)
{
    if (statfs(path, st) != 0) {
        return -1;
    }
#if !KEST_APPLIANCE
    struct stat file;
    if (stat(path, &file) == 0) {
        if (unsigned long magic = kest::fssim::MarkedMagic(file.st_dev)) {
            st->f_type = static_cast<decltype(st->f_type)>(magic);
        }
    }
#endif
    return 0;
}
