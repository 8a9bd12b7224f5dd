/*
 * Compares a name, ignoring case, with the workgroup that WINIWorkgroupGet reads. A workgroup that
 * can't be read counts as not joined.
 */
#include "qlib_err.h"
#include "qlib_unicode.h"
#include "wini.h"

int WINIIsJoinedDomain(const char *szName)
{
    QLIB_ARG_CHECK(NULL != szName && '\0' != szName[0], 0, 0);
    char workgroup[128];
    if (WINIWorkgroupGet(workgroup, sizeof workgroup) != 0) {
        return 0;
    }
    if (QLIBCUnicodeUTF8StrCaseCmp(szName, workgroup) != 0) {
        QLIB_ERR_SET(QLIB_ERR_DOMAIN_MISMATCH);
        return 0;
    }
    return 1;
}
