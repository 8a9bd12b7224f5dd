#ifndef KEST_UPDATER_BOOT_RESTORE_MARK_H
#define KEST_UPDATER_BOOT_RESTORE_MARK_H

// While an install or a restore writes the boot partition, the partition may
// hold a mixed set of images, or one cut short when it is written in place.
// The restore mark, a file beside the saved copies in "kestb@ckup", says so
// from before the first write until the whole set is in place and synced,
// and names what puts the old set back: the copies to write in place and the
// files to remove. A later run that finds it puts that set back first.

#include <string>
#include <vector>

namespace updt::boot {

// One file of the set the mark puts back.
struct MarkedFile {
    std::string file;  // its name on the partition
    bool put = false;  // put back from its saved copy; else removed
};

// This run's saves (gPatchInfo, gSaved, gListSaved) can put back every
// image the run writes and the checksum list.
bool Restorable();

// Marks the partition from this run's saves: every image the run writes and
// the checksum list, which `set` receives when given. False when one of them
// has no saved copy to put back (nothing marked, logged), or the mark cannot
// be written and synced.
bool MarkForRestore(std::vector<MarkedFile> *set = nullptr);

// The set the mark names: 1, 0 when there is no mark, -1 (logged) when it
// cannot be read or names a file that is not the partition's own.
int ReadRestoreMark(std::vector<MarkedFile> *set);

// The mark removed, with its folder synced: false (logged) when it stays.
bool ClearRestoreMark();

// Writes the set back in place from the saved copies, synced, each file
// logged, those that free room first (so that it needs no more room than the
// larger of the two sets); then clears the mark. False when a file could not be put
// back: the mark stays, for a later run to put the whole set back.
bool PutBackMarkedSet(const std::vector<MarkedFile> &set);

}  // namespace updt::boot

#endif
