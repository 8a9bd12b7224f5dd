/*
 * Gives 1 if the key's value equals szExpected exactly, so "Yes" does not match "yes"; a null
 * argument or a missing key gives 0.
 */
#include <cstring>

#include "wini_adv_conf.h"

int WINIAdvConfYesGet(const QLIBSZHASH *pHash, const char *szKey, const char *szExpected)
{
    if (pHash == nullptr || szKey == nullptr || szExpected == nullptr) {
        return 0;
    }
    const char *value = QLIBCSzHashGetValue(pHash, szKey);
    return value != nullptr && strcmp(value, szExpected) == 0 ? 1 : 0;
}
