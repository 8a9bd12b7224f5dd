#ifndef KEST_PLATFORM_BLOCK_SIZE_SIM_H
#define KEST_PLATFORM_BLOCK_SIZE_SIM_H

// The marks of plat_block_sim.h: one line per marked device.

#include <fstream>
#include <string>
#include <sys/stat.h>

namespace kest::blocksim {

constexpr const char *kMarksFile = "/dev/.blocksim/size64-zero";

// "b <rdev>" for a block device, "f <dev> <inode>" for anything else.
inline std::string MarkOf(const struct stat &st)
{
    if (S_ISBLK(st.st_mode)) {
        return "b " + std::to_string(static_cast<unsigned long long>(st.st_rdev));
    }
    return "f " + std::to_string(static_cast<unsigned long long>(st.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// Whether the device is marked to answer a size of 0.
inline bool Size64Zero(const struct stat &st)
{
    std::ifstream marks(kMarksFile);
    const std::string mark = MarkOf(st);
    for (std::string line; std::getline(marks, line);) {
        if (line == mark) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::blocksim

#endif
