/*
 * Gives back one reference on each held lock selected by bits.
 */
#include <cstdio>
#include <sys/file.h>

#include "file_lock_table.h"
#include "qlib_err.h"

int QLIBCFileUnlock(unsigned int bits)
{
    int result = 0;
    for (QLIBFILELOCK *row = kest::core::FileLockTable(); row->bit != 0; ++row) {
        if (!(bits & row->bit) || row->pFile == nullptr) {
            continue;
        }
        // A count of 2 becomes 1 and the lock stays; the next call releases it.
        if (--row->refCount > 0) {
            continue;
        }
        if (kest::core::FileLockRelease(*row) < 0) {
            result = -1;
        }
    }
    return result;
}
