/*
 * Compares the stored sync time with the given one: 1 if they differ, 0 if equal, -1 if it cannot
 * be read.
 */
#include "bdb_records.h"

int QLIBCBdbIsNeedToRebuild(QLIBBDB *pDb, int iTime)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    int stored = 0;
    if (QLIBIBdbConfSyncTimeGet(pDb, &stored) != 0) {
        return -1;
    }
    return stored != iTime ? 1 : 0;
}
