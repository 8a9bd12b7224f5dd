/*
 * Reads an array's array_state from sysfs and returns 1 when it begins with "clean", 0 for other
 * states, and -1 with an error code when the path or the read fails.
 */
#include <cstdio>
#include <cstring>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "md_names.h"

int KESTRaidCheckActive(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int number = 0;
    if (!kest::storage::MdNumberOf(szDevPath, &number)) {
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return -1;
    }
    char path[64];
    snprintf(path, sizeof path, "/sys/block/md%d/md/array_state", number);
    FILE *file = fopen(path, "re");
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    char state[64] = {};
    bool read = fgets(state, sizeof state, file) != nullptr;
    fclose(file);
    if (!read) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to get result from [%s]", path);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // fgets keeps the newline, so comparing five characters lets "clean\n" match without trimming
    // it.
    return strncmp(state, "clean", 5) == 0 ? 1 : 0;
}
