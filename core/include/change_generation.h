#ifndef KEST_CORE_CHANGE_GENERATION_H
#define KEST_CORE_CHANGE_GENERATION_H

// Whether a file the library writes changed since a reader last read it, told
// in one small read and without the clock: a count of its changes, kept in
// the first bytes of the lock table's file of the lock its writers hold
// (root's own, in root's own folder). As in a sequence lock, a writer makes
// the count odd before the first byte of its change can reach the file, and
// even again, beside the stamp (identity, size, times) of the file the name
// holds then, only once its change is in the file. A reader reads the count
// before what it keeps from the file: while the count is even and still that
// one, and the file still has that stamp, no writer changed the file since;
// not one of the library's, which would have changed the count first, nor
// another, which would have left another stamp. An odd count proves nothing:
// a change is under way, or its writer died, and the file is read until the
// next writer is done. A lock file made again starts a new epoch, so that its
// count starting over is not taken for the old one; a count that cannot be
// read proves nothing either.

#include <cstdint>

#include "file_stamp.h"

namespace kest::core {

struct ChangeGeneration {
    uint64_t epoch = 0;  // 0: none known
    uint64_t count = 0;
    FileStamp file;  // all zero when nothing stood at the name

    // A change told begun and not told done.
    bool Changing() const { return (count & 1) != 0; }
    // Known, and no change under way: what a reader may keep pages by.
    bool Settled() const { return epoch != 0 && !Changing(); }

    bool operator==(const ChangeGeneration &other) const
    {
        return epoch == other.epoch && count == other.count && file == other.file;
    }
    bool operator!=(const ChangeGeneration &other) const { return !(*this == other); }
};

// The generation kept for the lock `bit` (a QLIB_LOCK_* bit). False when there
// is none yet or it cannot be read: nothing can be proved from it then.
bool ChangeGenerationGet(unsigned bit, ChangeGeneration *generation);

// Before the first byte of a change to the file at `path` can reach it: the
// count made odd, one no change before had (*mark); what the record held
// before in *before (epoch 0 when it held none). False with a log line when
// the lock file cannot be written: the caller then writes nothing.
bool ChangeGenerationBegin(unsigned bit, const char *path, ChangeGeneration *mark,
                           ChangeGeneration *before = nullptr);

// Once the change begun at `mark` is in the file at `path` (or the file
// replaced there), synced: told done, beside the stamp of what the name holds
// now. No other change begun since: the next count, given in *told. Another
// begun and not done: left to that one. Another begun and done since (or the
// record lost): an even count beyond it. *told has epoch 0 but in the first
// case. False with a log line when the lock file cannot be written: the count
// stays odd, and readers read the file until the next writer is done.
bool ChangeGenerationEnd(unsigned bit, const char *path, const ChangeGeneration &mark,
                         ChangeGeneration *told = nullptr);

}  // namespace kest::core

#endif
