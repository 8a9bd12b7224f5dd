/*
 * Finds the SID of the joined domain, first by the name WINIQuery1 gives, then by the workgroup
 * name. Returns 1 with the SID written, 0 when the member or samba flag is unset, and -1 on
 * failure.
 */
#include "qlib_err.h"
#include "wini.h"

int KESTDomSidGet(char *szSid, int cbSid)
{
    QLIB_ARG_CHECK(NULL != szSid && 0 < cbSid, cbSid, -1);
    char name[256];
    int member = 0;
    int samba = 0;
    if (WINIQuery1(name, sizeof name, &member, &samba) != 0) {
        return -1;
    }
    if (!member || !samba) {
        return 0;
    }
    if (WINIDomSidGetByName(name, szSid, cbSid) == 0) {
        return 1;
    }
    char workgroup[256];
    if (WINIWorkgroupGet(workgroup, sizeof workgroup) == 0 &&
        WINIDomSidGetByName(workgroup, szSid, cbSid) == 0) {
        return 1;
    }
    QLIB_ERR_SET(QLIB_ERR_DOMAIN_SID_NOT_FOUND);
    return -1;
}
