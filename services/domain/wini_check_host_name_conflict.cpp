/*
 * Returns 1 when this host's NetBIOS name equals the given workgroup, ignoring case, and 0
 * otherwise, also when either name is unavailable.
 */
#include "qlib_log.h"
#include "qlib_unicode.h"
#include "wini.h"

int WINICheckHostNameConflict(const char *szWorkgroup)
{
    char name[256];
    if (szWorkgroup == nullptr || WINIGetNetbiosName(name, sizeof name) != 0 ||
        QLIBCUnicodeUTF8StrCaseCmp(name, szWorkgroup) != 0) {
        return 0;
    }
    QLIB_LOG(LOG_ERR, "%s:%d DS HostName [%s] is the same as DC netbios name [%s]", name,
             szWorkgroup);
    return 1;
}
