#include <cstring>

#include "domain/domain_files.h"
#include "qlib_err.h"
#include "wini.h"
#include "wini_domain_list.h"

int WINIBdbExpireTimeGet(QLIBBDB *pDb, void **ppValue)
{
    QLIB_ARG_CHECK(NULL != pDb, 0, -1);
    QLIB_ARG_CHECK(NULL != ppValue, 0, -1);
    // The caller's buffer has no recorded size: a new one is read.
    QLIBCBdbFree(*ppValue);
    *ppValue = nullptr;
    size_t size = 0;
    return QLIBCBdbGet(pDb, kest::services::domain::kExpireKey,
                       strlen(kest::services::domain::kExpireKey), ppValue, &size) == 0
               ? 0
               : -1;
}
