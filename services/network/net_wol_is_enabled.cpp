/*
 * Answers 1 only when the defaults file has support_wol set to yes and the interface has a stored
 * option value other than "d".
 */
#include <cstdio>
#include <cstring>

#include "kest_net_interface.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"

int KESTNetWOLIsEnabled(const char *szInterface)
{
    if (szInterface == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    if (QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, "support_wol", "yes", 0) != 1) {
        return 0;
    }
    char key[32];
    // For eth0 the key is eth0_wol_options. The suffix takes 12 characters and the terminator one,
    // which leaves 19 for the name.
    int length = snprintf(key, sizeof key, "%s%s", szInterface, "_wol_options");
    if (length < 0 || static_cast<size_t>(length) >= sizeof key) {
        return 0;  // a cut key would be another port's
    }
    char options[32];
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, key, options, sizeof options, 0) <= 0) {
        return 0;
    }
    return strcmp(options, "d") != 0 ? 1 : 0;
}
