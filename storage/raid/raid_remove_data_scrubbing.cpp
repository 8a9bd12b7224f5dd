/*
 * Deletes the marker file whose name KESTRaidGenDataScrubbingFilePath builds for the path; having
 * no marker is a success.
 */
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_file.h"

int KESTRaidRemoveDataScrubbing(const char *szPath)
{
    if (szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char marker[4095];
    if (KESTRaidGenDataScrubbingFilePath(szPath, marker, sizeof marker) != 0) {
        return -1;
    }
    if (QLIBCFileExist(marker) == 1) {
        QLIBCFileRemove(marker);
    }
    return 0;
}
