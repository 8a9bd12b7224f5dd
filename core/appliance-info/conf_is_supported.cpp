#include <strings.h>

#include "qlib_file.h"
#include "qlib_info.h"

int QLIBCConfIsSupported(const char *szKey)
{
    if (szKey == nullptr) {
        return 0;
    }
    // Room for "yes" in any case and no more: a longer value is not "yes".
    char value[5];
    return QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, szKey, value, sizeof value, 0) > 0 &&
                   strcasecmp(value, "yes") == 0
               ? 1
               : 0;
}
