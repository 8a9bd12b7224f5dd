/*
 * Switches one source on or off in one database's line of the name-service file. A missing file is
 * first restored from its default; then the line is read, edited as text by NssLineEdit and
 * written back only when it changed.
 */
#include <string>
#include <syslog.h>

#include "file_replace.h"
#include "kest_nss.h"
#include "nss_line_edit.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

bool RestoreFromDefault()
{
    if (QLIBCFileExist(KEST_NSS_CONF)) {
        return true;
    }
    QLIB_LOG(LOG_ERR, "%s:%d File %s is not found, trying to copy from %s", KEST_NSS_CONF,
             KEST_NSS_CONF_DEFAULT);
    // Replaced whole: a cut leaves no name-service switch cut short.
    if (kest::core::ReplaceWithCopy(KEST_NSS_CONF, KEST_NSS_CONF_DEFAULT) !=
        kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d File %s is not found", KEST_NSS_CONF_DEFAULT);
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

int KESTLDAPNssSet(const char *szDatabase, const char *szSource, int enable)
{
    QLIB_ARG_CHECK(nullptr != szDatabase, 0, -1);
    QLIB_ARG_CHECK(nullptr != szSource, 0, -1);
    if (!RestoreFromDefault()) {
        return -1;
    }
    // The colon belongs to the prefix, so "group:" does not match a longer database name that
    // merely starts with group.
    std::string pattern = std::string(szDatabase) + ":";
    char found[1024];
    int result = QLIBCFileGetLine(KEST_NSS_CONF, pattern.c_str(), found, sizeof found,
                                  QLIB_FILE_MATCH_PREFIX);
    if (result <= 0) {
        // Only the result 0 gets the bad-format error here; a negative one returns with the error
        // state as it stands.
        if (result == 0) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        }
        return -1;
    }
    std::string line = found;
    int edited = kest::services::NssLineEdit(line, szSource, enable);
    // 0 means the line already is as wanted, which is success without a write; -1 is passed on as
    // the failure.
    if (edited <= 0) {
        return edited;
    }
    return QLIBCFileSetLine(KEST_NSS_CONF, pattern.c_str(), line.c_str(), QLIB_FILE_MATCH_PREFIX) ==
                   1
               ? 0
               : -1;
}
