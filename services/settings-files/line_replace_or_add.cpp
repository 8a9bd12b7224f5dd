/*
 * Looks the pattern up first and lets that result choose between rewriting the line in place and
 * appending a new one, so a setting already in the file is not added a second time.
 */
#include "line_replace_or_add.h"

#include <syslog.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace kest::services {

int LineReplaceOrAdd(const char *szFile, const char *szPattern, const char *szLine, const char *who,
                     const char *label)
{
    char found[128];
    int result = QLIBCFileGetLine(szFile, szPattern, found, sizeof found, 0);
    if (result < 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to get line in %s (0x%x)", who, __LINE__, label,
                 QLIBCErrGet());
        return -1;
    }
    // Zero is no error: it means that no line matched, and control falls through to the append.
    if (result > 0) {
        // Zero counts as failure here, because the lookup has just found the line and a set that
        // changed nothing did not do its work.
        if (QLIBCFileSetLine(szFile, szPattern, szLine, 0) <= 0) {
            QLIBCLog(LOG_ERR, "%s (%d) Failed to set line in %s (0x%x)", who, __LINE__, label,
                     QLIBCErrGet());
            return -1;
        }
        return 0;
    }
    if (QLIBCFileAddLine(szFile, nullptr, szLine, QLIB_FILE_INSERT_AFTER) <= 0) {
        QLIBCLog(LOG_ERR, "%s (%d) Failed to add line in %s (0x%x)", who, __LINE__, label,
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

}  // namespace kest::services
