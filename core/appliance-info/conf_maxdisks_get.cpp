/*
 * Looks up "maxdisks" in the defaults settings; a lookup that gives 0 or less is logged and
 * answered with 0.
 */
#include <cstdlib>

#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"

int QLIBCConfMaxDisksGet(void)
{
    static const char kFile[] = QLIB_INFO_DEFAULTS_CONF;
    static const char kKey[] = "maxdisks";
    char value[64];
    if (QLIBCFileGetKeyValue(kFile, kKey, value, sizeof value, 0) <= 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to QLIBCFileGetKeyValue(%s,%s)", kFile, kKey);
        return 0;
    }
    // Text that does not begin with a number gives 0 too.
    return atoi(value);
}
