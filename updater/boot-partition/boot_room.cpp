#include "boot_room.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace updt::boot {

namespace {

// The blocks a file of that size takes, its indirect blocks counted as a
// block-mapped file system keeps them: more than any other asks for.
int64_t BlocksFor(uint64_t bytes, uint64_t block)
{
    if (bytes == 0) {
        return 0;
    }
    uint64_t data = (bytes + block - 1) / block;
    uint64_t perBlock = std::max<uint64_t>(block / 4, 1);
    uint64_t mapped = data > 12 ? (data - 12 + perBlock - 1) / perBlock + 2 : 0;
    return static_cast<int64_t>(data + mapped);
}

// The size of a file, 0 when it is not there; false on another failure.
bool SizeOf(const std::string &path, bool mayBeMissing, uint64_t *bytes)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *bytes = 0;
        return mayBeMissing && errno == ENOENT;
    }
    *bytes = static_cast<uint64_t>(st.st_size);
    return true;
}

}  // namespace

bool RoomFor(const std::string &mountPoint, const std::vector<Planned> &files, Room *room)
{
    struct statvfs fs;
    if (statvfs(mountPoint.c_str(), &fs) != 0) {
        return false;
    }
    const uint64_t block = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    // Root writes into the blocks kept for it as well.
    const uint64_t freeBlocks = geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    int64_t grown = 0;
    int64_t twoCopies = 0;
    int64_t inPlace = 0;
    for (const Planned &file : files) {
        uint64_t newBytes;
        uint64_t oldBytes;
        if (!SizeOf(file.from, false, &newBytes) || !SizeOf(file.to, true, &oldBytes)) {
            return false;
        }
        int64_t made = BlocksFor(newBytes, block);
        twoCopies = std::max(twoCopies, grown + made);
        grown += made - BlocksFor(oldBytes, block);
        inPlace = std::max(inPlace, grown);
    }
    room->freeBytes = freeBlocks * block;
    room->twoCopiesBytes = static_cast<uint64_t>(twoCopies) * block;
    room->growthBytes = static_cast<uint64_t>(inPlace) * block;
    room->fit = room->twoCopiesBytes <= room->freeBytes ? Fit::kTwoCopies
                : room->growthBytes <= room->freeBytes  ? Fit::kGrowthOnly
                                                        : Fit::kNone;
    return true;
}

}  // namespace updt::boot
