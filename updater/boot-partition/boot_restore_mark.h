#ifndef KEST_UPDATER_BOOT_RESTORE_MARK_H
#define KEST_UPDATER_BOOT_RESTORE_MARK_H

// While an install or a restore writes the boot partition, the partition may
// hold a mixed set of images, or one cut short when it is written in place.
// The restore mark says so from before the first write until the whole set
// is in place and synced, and names what puts the old set back: the run that
// wrote it, the volume whose "kestb@ckup" holds the saved copies, and the set
// (each file put back from its copy, of that size and checksum, or removed).
// A later run, on whatever volume, puts that set back first when it is whole.
// One whose volume is not there leaves the mark for a run that finds it;
// should it write the partition meanwhile, its own mark goes beside the
// older one, later in time: the sets go back newest first, each onto what the
// one before it found.
//
// The mark lives on the boot partition itself, so that every run finds it
// and it goes wherever the partition goes: an empty file at its top whose
// name holds the mark, e.g.
//   .restore,1766000000,4242,%2fvolume1,put=zImage=50000=3915528286,remove=vendor,...
// An empty file takes no block of a partition that may have none to spare,
// and its name is made whole or not at all. The volume is written with every
// byte but letters, digits and "._-@" as %xx (lower-case hex), which leaves
// no byte a FAT name refuses.

#include <string>
#include <vector>

namespace updt::boot {

// One file of the set the mark puts back.
struct MarkedFile {
    std::string file;  // its name on the partition
    bool put = false;  // put back from its saved copy; else removed
    std::string size;  // the saved copy's, as cksum tells them
    std::string crc;
};

struct RestoreMark {
    std::string time;    // the run's, in seconds since 1970
    std::string pid;     // its process
    std::string volume;  // where its saved copies are, in "kestb@ckup"
    std::vector<MarkedFile> set;
};

// The name of the file that holds the mark; empty when it would be longer
// than a name may be.
std::string RestoreMarkName(const RestoreMark &mark);
// The mark a name holds: false for a name that is no mark, one that names a
// file that is not the partition's own, a file twice, or a volume no run
// could have had.
bool ParseRestoreMarkName(const std::string &name, RestoreMark *mark);

// The first file this run writes (gPatchInfo and the checksum list) that it
// saved no copy of to put back; null when it saved them all.
const char *Unsaved();
inline bool Restorable()
{
    return Unsaved() == nullptr;
}

// Marks the partition with this run's saves, beside the pending marks of
// earlier runs (gPendingMarks), the mark (when given) set to the one written.
// False when a file has no saved copy to put back (nothing marked, logged),
// or the mark cannot be made and synced.
bool MarkForRestore(RestoreMark *mark = nullptr);

// What the partition's top holds of marks.
struct MarkFound {
    std::vector<std::string> names;  // every file named as a mark is
    bool parsed = false;             // each a mark, no two of one run
    std::vector<RestoreMark> marks;  // newest first
};
// False (logged) when the partition's top cannot be read.
bool FindRestoreMark(MarkFound *found);

// This run's mark removed, with its folder synced, the pending ones kept
// unless this run's whole set is in (which they then no longer stand for):
// false (logged) when one stays.
bool ClearRestoreMark(bool pendingToo = false);

// Whether the volume of the mark's saved copies is there: its "kestb@ckup",
// or the volume mounted. Copies missing from a volume that is there are gone.
bool MarkedVolumeIsThere(const RestoreMark &mark);

// Whether every copy the mark puts back is there and the one saved; false
// with *why saying what is not.
bool MarkedSetIsWhole(const RestoreMark &mark, std::string *why);

// For a mark whose set cannot be put back: every mark removed (an older set
// put back over what this one left would make no set that ever was), logged
// with why and what the partition holds, which stays as it is. False when a
// mark stays.
bool DropRestoreMark(const std::string &why);

// Writes the set back in place from the saved copies, each checked, synced
// and logged, those that free room first (so that it needs no more room than
// the larger of the two sets); then removes its mark, the older ones kept.
// False when a file could not be put back: the mark stays, for a later run
// to put the whole set back.
bool PutBackMarkedSet(const RestoreMark &mark);

// What the partition holds of its own files, as a log line tells it.
std::string PartitionHolds();

// How the log names the run of a mark.
std::string RunOfMark(const RestoreMark &mark);

}  // namespace updt::boot

#endif
