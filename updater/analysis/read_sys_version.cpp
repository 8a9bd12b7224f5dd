/*
 * Reads the version record of the system installed below szRoot, which may be the running one at
 * "/" or one mounted elsewhere. The unique string and the version numbers come from two different
 * files, and pCode tells which of the two reads failed. The package sizes in the record stay 0.
 */
#include <cstdio>
#include <cstring>

#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "updt_report.h"
#include "updt_version.h"
#include "version_fields.h"

using kest::updt::VersionField;

int UPDTReadSysVersion(const char *szRoot, UPDT_VERSION_INFO *pInfo, int *pCode)
{
    if (!szRoot || !pInfo || !pCode) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    memset(pInfo, 0, sizeof(*pInfo));

    char szInfoFile[128];
    char szVersionFile[128];
    // The first path is joined without a slash, so the constant has to bring its own. The second
    // adds one, and for the root "/" the doubled slash is harmless on Linux. A root of more than
    // 106 characters overflows the second buffer and is refused below.
    int cbInfo = snprintf(szInfoFile, sizeof(szInfoFile), "%s%s", szRoot, QLIB_INFO_DEFAULTS_CONF);
    int cbVersion =
        snprintf(szVersionFile, sizeof(szVersionFile), "%s/%s", szRoot, "etc.defaults/VERSION");
    if (cbInfo < 0 || cbInfo >= static_cast<int>(sizeof(szInfoFile)) || cbVersion < 0 ||
        cbVersion >= static_cast<int>(sizeof(szVersionFile))) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        *pCode = UPDT_ERR_READ_MODEL;
        return -1;
    }

    VersionField unique[] = {{"unique", 33, "%s:%d fail to read company in %s", ""}};
    if (!kest::updt::ReadVersionFields(szInfoFile, unique, 1)) {
        *pCode = UPDT_ERR_READ_MODEL;
        return -1;
    }
    // FillVersionRecord takes these by position, so their order must not change.
    VersionField fields[] = {
        {"majorversion", 5, "%s:%d fail to read major version in %s", ""},
        {"minorversion", 5, "%s:%d fail to read minor version in %s", ""},
        {"buildphase", 17, "%s:%d fail to read buildphase in %s", ""},
        {"buildnumber", 9, "%s:%d fail to read buildnumber in %s", ""},
    };
    if (!kest::updt::ReadVersionFields(szVersionFile, fields, 4)) {
        *pCode = UPDT_ERR_READ_VERSION;
        return -1;
    }
    if (!kest::updt::FillVersionRecord(pInfo, unique[0].value, fields)) {
        QLIB_LOG(LOG_ERR, "%s:%d bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot,
                 fields[3].value, fields[0].value, fields[1].value);
        *pCode = UPDT_ERR_READ_VERSION;
        return -1;
    }
    return 0;
}
