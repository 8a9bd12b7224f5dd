/*
 * Looks up the row of one lock bit for its exclusive hold.
 */
#include "qlib_lock.h"

#include <sys/file.h>

#include "file_lock_table.h"

unsigned long QLIBIFileLockExclusiveHold(unsigned int bit)
{
    QLIBFILELOCK *table = kest::core::FileLockTable();
    for (int i = 0; table[i].bit != 0; ++i) {
        if (table[i].bit == bit) {
            // A shared hold yields 0, just as a free row does.
            return table[i].pFile != nullptr && (table[i].lockOp & LOCK_EX)
                       ? kest::core::FileLockHold(i)
                       : 0;
        }
    }
    return 0;
}
