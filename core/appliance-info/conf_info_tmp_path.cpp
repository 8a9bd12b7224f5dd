#include "conf_info_tmp_path.h"

#include <cstdio>
#include <cstring>

#include "qlib_err.h"

bool kest::core::ConfInfoTmpPath(char (&path)[64], const char *format, const char *key)
{
    if (key == nullptr || key[0] == '\0' || strchr(key, '/') != nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    int length = snprintf(path, sizeof path, format, key);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    return true;
}
