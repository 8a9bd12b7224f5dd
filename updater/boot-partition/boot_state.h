#ifndef KEST_UPDATER_BOOT_STATE_H
#define KEST_UPDATER_BOOT_STATE_H

// What this process holds of the boot partition and what its backup saved.
// The semaphore and the install switch are given back only when taken here:
// the semaphore must never rise above 1, and the kernel counts the takers.

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "unique_fd.h"
#include "updt_boot.h"
#include "updt_patch.h"

namespace updt::boot {

struct Hold {
    bool semaphore = false;
    bool installFlag = false;
    // Root's own folder at the mount point, from the mount to the give-back:
    // the partition is mounted and unmounted through it, never by its name.
    kest::base::UniqueFd mountFolder;
};
extern Hold gHold;

// What the restore may do with an image of a patch record: put back the copy
// this run saved, remove an image that did not exist before, or nothing when
// no backup of this run tells (-g with room for a second copy, or a copy that
// could not be made or is not what the partition holds).
enum class Saved { Unknown, Copied, Absent };
struct SavedCopy {
    Saved saved = Saved::Unknown;
    // A copied one's checksum and size as cksum tells them, equal to the
    // image's when it was saved.
    std::string crc;
    std::string size;
};
extern SavedCopy gSaved[UPDT_PATCH_MAX];
// The same for the partition's checksum list, which must go back with the
// images it describes.
extern SavedCopy gListSaved;
// The backup of this run has run (a group update saves only when the images
// must be written in place).
extern bool gBackedUp;
// This run's restore mark is on the partition.
extern bool gMarked;
// The marks of earlier runs whose saved copies are on a volume that is not
// there, newest first: they stay beside this run's own until the set this
// run puts in is whole, and come back with its saves when it puts them back.
struct RestoreMark;
extern std::vector<RestoreMark> gPendingMarks;
// An install of this run has begun to write the partition: what the restore
// must undo.
extern bool gTouched;
// This run, as its restore mark names it: when it planned and its process.
extern long long gRunTime;
extern long gRunPid;

enum class FlagWrite { Written, OpenFailed, ShortWrite };

// Writes one character to the install switch; the kernel counts "1" and "0".
inline FlagWrite WriteInstallFlag(char value)
{
    int fd = open(KEST_BOOT_INSTALL_FLAG, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return FlagWrite::OpenFailed;
    }
    ssize_t written = write(fd, &value, 1);
    close(fd);
    return written == 1 ? FlagWrite::Written : FlagWrite::ShortWrite;
}

}  // namespace updt::boot

#endif
