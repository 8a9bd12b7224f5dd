#ifndef KEST_SERVICES_ADV_CONF_KEYS_H
#define KEST_SERVICES_ADV_CONF_KEYS_H

// Putting the advanced Samba options' keys into smbinfo.conf's section hash.

#include <initializer_list>
#include <utility>

#include "qlib_err.h"
#include "qlib_szhash.h"

namespace kest::services {

inline const char *AdvYesNo(int flag)
{
    return flag ? "yes" : "no";
}

// Sets every pair in order. 0, or -1 with QLIB_ERR_OPERATION_FAILED.
inline int AdvSetKeys(PQLIBSZHASH *ppHash,
                      std::initializer_list<std::pair<const char *, const char *>> keys)
{
    for (const auto &[key, value] : keys) {
        if (QLIBCSzHashSetValue(ppHash, key, value) < 0) {
            QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            return -1;
        }
    }
    return 0;
}

}  // namespace kest::services

#endif
