/*
 * Compares a key's value in a file with an expected text, ignoring case.
 */
#include <strings.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int QLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpected,
                           int defaultValue)
{
    if (szFile == nullptr || szKey == nullptr || szExpected == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    // A value longer than 511 bytes makes the lookup fail, which gives 0 and not defaultValue.
    char value[512];
    int result = QLIBCFileGetKeyValue(szFile, szKey, value, sizeof value, 0);
    if (result < 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d QLIBCFileGetKeyValue(%s) failed " QLIB_ERR_FMT, szFile,
                 QLIB_ERR_ARGS);
        return 0;
    }
    // No line gave the key a value; a found one returns its length plus one.
    if (result == 0) {
        return defaultValue;
    }
    return strcasecmp(value, szExpected) == 0 ? 1 : 0;
}
