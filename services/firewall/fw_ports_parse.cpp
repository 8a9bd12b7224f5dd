/*
 * Splits a comma-separated port text into a list and accepts digits only: "137,138" gives two
 * items, while "3240-3259" is refused because of the dash.
 */
#include <cctype>
#include <cstring>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "sz_owners.h"

int KESTFWPortsParse(const char *szPorts, PQLIBSZLIST *ppList)
{
    if (szPorts == nullptr || szPorts[0] == '\0' || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    // The owner frees the list on each early return. Only release() below hands it to the caller,
    // so *ppList is unchanged on failure.
    kest::core::SzListPtr list(QLIBCSzListAlloc(512));
    if (list.get() == nullptr || QLIBCStrTok(szPorts, ",", kest::base::Out(list)) < 0) {
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(list.get()); ++i) {
        const char *port = QLIBCSzListItem(list.get(), i);
        for (const char *c = port; *c != '\0'; ++c) {
            // The cast is needed because isdigit is undefined for negative values, which a plain
            // char can hold.
            if (!isdigit(static_cast<unsigned char>(*c))) {
                QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
                QLIB_LOG(LOG_ERR, "%s:%d illegal ports number, port=%s", port);
                return -1;
            }
        }
    }
    *ppList = list.release();
    return 0;
}
