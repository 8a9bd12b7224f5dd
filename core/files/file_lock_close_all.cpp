#include <cstdio>

#include "file_lock_table.h"
#include "qlib_lock.h"

int QLIBIFileLockCloseAll(void)
{
    int result = 0;
    for (QLIBFILELOCK *row = kest::core::FileLockTable(); row->bit != 0; ++row) {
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
