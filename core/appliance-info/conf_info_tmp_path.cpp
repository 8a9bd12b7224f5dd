#include "conf_info_tmp_path.h"

#include <cstdio>
#include <cstring>

#include "path_name.h"
#include "qlib_err.h"

bool kest::core::ConfInfoTmpPath(char (&path)[64], const char *format, const char *key)
{
    // The format's own text around its "%s" leaves the key the rest.
    const size_t room = sizeof path - 1 - (strlen(format) - 2);
    if (!CheckPathComponent(key, room, QLIB_ERR_BAD_PARAMETER, KEST_CHECK_SITE)) {
        return false;
    }
    int length = snprintf(path, sizeof path, format, key);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    return true;
}
