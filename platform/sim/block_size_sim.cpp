/*
 * Marks a device by appending its MarkOf line to the file that Size64Zero searches.
 */
#include <cerrno>
#include <fstream>
#include <sys/stat.h>

#include "block_size_sim.h"
#include "plat_block_sim.h"

namespace kest::blocksim {

int MarkSize64Zero(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return -1;
    }
    if (mkdir("/dev/.blocksim", 0755) != 0 && errno != EEXIST) {
        return -1;
    }
    std::ofstream marks(kMarksFile, std::ios::app);
    marks << MarkOf(st) << "\n";
    // The explicit close flushes the stream, so a failed write shows in the check below.
    marks.close();
    if (!marks) {
        errno = EIO;
        return -1;
    }
    return 0;
}

}  // namespace kest::blocksim
