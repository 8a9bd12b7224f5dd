/*
 * Gives up the locks kept in a table that ends at the row whose bit is 0. Unlocking drops one
 * reference from each chosen row and releases it at the last; closing all drops the files whatever
 * their counts. A null pFile marks a row not in use.
 */
#include <cstdio>
#include <sys/file.h>

#include "file_lock_table.h"
#include "qlib_err.h"

int qlib::FileLockRelease(QLIBFILELOCK &row)
{
    int result = 0;
    // A flock lock belongs to the open file, which a forked child may share, so closing alone
    // could leave it held.
    if (flock(fileno(row.pFile), LOCK_UN) != 0) {
        QLIB_ERR_SET(QLIB_ERR_UNLOCK_FAILED);
        result = -1;
    }
    if (fclose(row.pFile) != 0) {
        result = -1;
    }
    // Cleared even after a failure, since the stream is gone once fclose was called.
    row.pFile = nullptr;
    row.refCount = 0;
    row.lockOp = 0;
    return result;
}

int QLIBCFileUnlock(unsigned int bits)
{
    int result = 0;
    for (QLIBFILELOCK *row = qlib::FileLockTable(); row->bit != 0; ++row) {
        if (!(bits & row->bit) || row->pFile == nullptr) {
            continue;
        }
        // With a count of 2 the first call leaves 1 and keeps the lock; the second releases it.
        if (--row->refCount > 0) {
            continue;
        }
        if (qlib::FileLockRelease(*row) < 0) {
            result = -1;
        }
    }
    return result;
}

int QLIBIFileLockCloseAll(void)
{
    int result = 0;
    for (QLIBFILELOCK *row = qlib::FileLockTable(); row->bit != 0; ++row) {
        if (row->pFile == nullptr) {
            continue;
        }
        // No LOCK_UN: the parent shares the open file and keeps its lock.
        if (fclose(row->pFile) != 0) {
            result = -1;
        }
        row->pFile = nullptr;
        row->refCount = 0;
        row->lockOp = 0;
    }
    return result;
}
