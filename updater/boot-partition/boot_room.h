#ifndef KEST_UPDATER_BOOT_ROOM_H
#define KEST_UPDATER_BOOT_ROOM_H

// How the new files of an install fit on the boot partition, told before
// any of them is touched: with room for a temporary copy of each beside the
// old one, with room only for what the files grow by, or not at all.

#include <cstdint>
#include <string>
#include <vector>

namespace updt::boot {

// A file the install writes: where its new content is, and where it goes.
struct Planned {
    std::string from;
    std::string to;
};

enum class Fit { kTwoCopies, kGrowthOnly, kNone };

struct Room {
    Fit fit = Fit::kNone;
    uint64_t freeBytes = 0;
    uint64_t twoCopiesBytes = 0;  // the most the partition holds at once, each beside its old one
    uint64_t growthBytes = 0;     // the most it holds written in place, in this order
};

// The room of the partition at `mountPoint` for the files, written in their
// order; false (errno) when the partition or a new file cannot be examined.
bool RoomFor(const std::string &mountPoint, const std::vector<Planned> &files, Room *room);

}  // namespace updt::boot

#endif
