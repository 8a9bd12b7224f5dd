/*
 * Answers a call with the number in sharedir.answer and appends its path to sharedir.calls, even
 * when that answer is an error.
 */
#include <cerrno>
#include <fstream>
#include <string>

#include "fs_sim_device.h"
#include "plat_fs_sim.h"

namespace kest::fssim::device {

int ShareDirCall(const char *path)
{
    if (path == nullptr) {
        errno = EFAULT;
        return -1;
    }
    std::string dir = StateDir();
    std::ifstream answer(dir + "/sharedir.answer");
    int result = 0;
    if (!(answer >> result)) {
        errno = ENOSYS;  // a kernel without the call
        return -1;
    }
    std::ofstream(dir + "/sharedir.calls", std::ios::app) << path << "\n";
    // A negative answer carries the errno: -13 sets errno to 13 and returns -1.
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return result;
}

}  // namespace kest::fssim::device
