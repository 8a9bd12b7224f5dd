/*
 * Reads a comma-separated list such as "80, 6000:6010" and adds its pieces one by one, leaving
 * order and merging to QLIBPortRangeAdd. A failure stops the loop, but pieces already added stay
 * in the set.
 */
#include <cstdlib>
#include <cstring>
#include <syslog.h>

#include "kest_service_conf.h"
#include "qlib_log.h"
#include "qlib_str.h"

int QLIBPortRangeImport(QLIB_PORT_RANGE *pSet, const char *szPorts)
{
    if (pSet == nullptr || szPorts == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters.");
        return -1;
    }
    // The pieces are trimmed in place, so the work is done on a copy.
    char *copy = strdup(szPorts);
    if (copy == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Out of memory.");
        return -1;
    }
    int result = 0;
    KEST_SERVICE_CONF_PORT scratch = {};
    char *cursor = copy;
    for (char *piece = QLIBCStrTokNext(&cursor, ","); piece != nullptr;
         piece = QLIBCStrTokNext(&cursor, ",")) {
        int length = QLIBCStrTrimSpace(piece, nullptr);
        if (length < 0) {
            result = -1;
            break;
        }
        // Blank pieces, as in "80,,443", are skipped and are no error.
        if (length == 0) {
            continue;
        }
        char *colon = strchr(piece, ':');
        scratch.begin = atoi(piece);
        // The 0 is never used as an end: for a single port QLIBPortRangeAdd sets the end to the
        // beginning.
        scratch.end = colon != nullptr ? atoi(colon + 1) : 0;
        scratch.is_range = colon != nullptr ? 1 : 0;
        if (QLIBPortRangeAdd(pSet, &scratch) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBPortRangeAdd().");
            result = -1;
            break;
        }
    }
    free(copy);
    return result;
}
