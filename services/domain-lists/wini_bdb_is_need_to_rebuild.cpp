#include <cstdint>
#include <cstring>

#include "domain/domain_files.h"
#include "core_clock.h"
#include "qlib_err.h"
#include "wini.h"
#include "wini_domain_list.h"

int WINIBdbIsNeedToRebuild(QLIBBDB *pDb)
{
    if (pDb == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    using kest::services::domain::kExpireKey;
    void *value = nullptr;
    size_t size = 0;
    if (QLIBCBdbGet(pDb, kExpireKey, strlen(kExpireKey), &value, &size) != 0) {
        QLIBCBdbFree(value);
        return QLIBCErrGet() == QLIB_ERR_NOT_FOUND ? 1 : 0;
    }
    // A record too short to hold a time holds none.
    if (size < sizeof(int32_t)) {
        QLIBCBdbFree(value);
        return 1;
    }
    int32_t stored = 0;
    memcpy(&stored, value, sizeof stored);
    QLIBCBdbFree(value);
    // Unsigned: a time in the future asks for a rebuild too.
    uint32_t age = static_cast<uint32_t>(kest::core::Now()) - static_cast<uint32_t>(stored);
    return age > 300 ? 1 : 0;
}
