#include <cinttypes>
#include <cstdio>

#include "kest_smart.h"
#include "qlib_log.h"

int64_t KESTSmartctlAttribRawValueParse(char *szBuf, const KEST_SMART_ATTRIBUTE *pAttr)
{
    if (szBuf == nullptr || pAttr == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Invalid input !");
        return -1;
    }
    // Temperatures keep the degrees in the first byte; the rest of the raw
    // bytes hold other figures (the lowest and highest seen).
    if (pAttr->id == 190 || pAttr->id == 194) {
        snprintf(szBuf, 16, "%d", pAttr->raw[0]);
        return pAttr->raw[0];
    }
    uint64_t value = 0;
    for (int i = 5; i >= 0; --i) {
        value = (value << 8) | pAttr->raw[i];
    }
    snprintf(szBuf, 16, "%" PRIu64, value);
    return static_cast<int64_t>(value);
}
