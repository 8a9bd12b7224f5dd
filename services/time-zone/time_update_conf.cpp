/*
 * Changes one line of the NTP configuration: a given szLine replaces the line matching szKey or is
 * appended, and a null szLine removes the matching line.
 */
#include <syslog.h>

#include "kest_time_zone.h"
#include "settings-files/line_replace_or_add.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

int KESTTimeConfUpdate(const char *szKey, const char *szLine)
{
    if (szKey == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (szLine != nullptr) {
        return kest::services::LineReplaceOrAdd(KEST_NTP_CONF, szKey, szLine, QLIB_SOURCE_FILE,
                                                "ntp.conf");
    }
    // Passing null as the new line asks for removal. Only a negative result is a failure here,
    // whereas the replacing path also rejects zero.
    if (QLIBCFileSetLine(KEST_NTP_CONF, szKey, nullptr, 0) < 0) {
        QLIB_LOG(LOG_ERR, "%s (%d) Failed to remove line in ntp.conf (0x%x)", QLIBCErrGet());
        return -1;
    }
    return 0;
}
