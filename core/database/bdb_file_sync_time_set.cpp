/*
 * Records a file's modification time under a key built from its path, one record for each path as
 * spelled.
 */
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "bdb_records.h"

int QLIBCBdbFileSyncTimeSet(QLIBBDB *pDb, const char *szFileName)
{
    QLIB_ARG_CHECK_TEXT(nullptr != pDb, "((void *)0) != pDb", 0, -1);
    QLIB_ARG_CHECK_TEXT(nullptr != szFileName, "NULL != szFileName", 0, -1);
    // The key is the prefix and the path, and is stored with its NUL.
    char key[256];
    int length = snprintf(key, sizeof key, "%s%s", kest::core::kFileSyncTimePrefix, szFileName);
    // snprintf returns the full length wanted: 255 still fits with its NUL, 256 is refused, as a
    // cut key could stand for several paths.
    if (length < 0 || static_cast<size_t>(length) >= sizeof key) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    struct stat st;
    if (stat(szFileName, &st) != 0) {
        QLIB_ERR_SET(QLIB_ERR_STAT_FAILED);
        return -1;
    }
    return kest::core::SetIntRecord(pDb, key, static_cast<size_t>(length) + 1,
                                    static_cast<int32_t>(st.st_mtime));
}
