#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "plat_fs_sim.h"
#include "plat_vendor_file.h"
#include "vendor_syscall.h"

int PlatShareDirCall(const char *path)
{
#if KEST_APPLIANCE
    return static_cast<int>(syscall(kest::platform::kSysKestShareDir, path, -1, 2));
#else
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    std::string dir = kest::fssim::StateDir();
    std::ifstream answer(dir + "/sharedir.answer");
    int result = 0;
    if (!(answer >> result)) {
        errno = ENOSYS;  // a kernel without the call
        return -1;
    }
    std::ofstream(dir + "/sharedir.calls", std::ios::app) << path << "\n";
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return result;
#endif
}
