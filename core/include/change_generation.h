#ifndef KEST_CORE_CHANGE_GENERATION_H
#define KEST_CORE_CHANGE_GENERATION_H

// Whether a file the library writes changed since a reader last read it, told
// in one small read and without the clock: a count of its changes, which
// every writer in the library raises under the lock it already holds once
// its change is in the file, with the stamp (identity, size, times) of the
// file the name held then. It is kept in the first bytes of the lock table's
// file of that lock (root's own, in root's own folder), which a holder of the
// lock has open already. A reader reads it before what it keeps from the
// file; while the count is still that and the file still has that stamp, no
// writer changed the file since: not one of the library's, which would have
// raised the count, nor another, which would have left another stamp. A lock
// file made again starts a new epoch, so that its count starting over is not
// taken for the old one.

#include <cstdint>

#include "file_stamp.h"

namespace kest::core {

struct ChangeGeneration {
    uint64_t epoch = 0;  // 0: none known
    uint64_t count = 0;
    FileStamp file;  // all zero when nothing stood at the name

    bool operator==(const ChangeGeneration &other) const
    {
        return epoch == other.epoch && count == other.count && file == other.file;
    }
    bool operator!=(const ChangeGeneration &other) const { return !(*this == other); }
};

// The generation kept for the lock `bit` (a QLIB_LOCK_* bit). False when there
// is none yet or it cannot be read: nothing can be proved from it then.
bool ChangeGenerationGet(unsigned bit, ChangeGeneration *generation);

// After a change to the file at `path` is in that file (or the file replaced
// there): one more change, beside the stamp of what `path` names now. The new
// generation in *generation when given. False with a log line when the lock
// file cannot be written (a caller that may not write it changes nothing
// the library keeps there).
bool ChangeGenerationBump(unsigned bit, const char *path, ChangeGeneration *generation = nullptr);

}  // namespace kest::core

#endif
