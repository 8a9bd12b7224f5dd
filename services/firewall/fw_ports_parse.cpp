#include <cctype>
#include <cstring>
#include <syslog.h>

#include "kest_firewall.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "settings-files/sz_held.h"

int KESTFWPortsParse(const char *szPorts, PQLIBSZLIST *ppList)
{
    if (szPorts == nullptr || szPorts[0] == '\0' || ppList == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        return -1;
    }
    kest::services::SzList list(QLIBCSzListAlloc(512));
    if (list.Get() == nullptr || QLIBCStrTok(szPorts, ",", list.Address()) < 0) {
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(list.Get()); ++i) {
        const char *port = QLIBCSzListItem(list.Get(), i);
        for (const char *c = port; *c != '\0'; ++c) {
            if (!isdigit(static_cast<unsigned char>(*c))) {
                QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
                QLIB_LOG(LOG_ERR, "%s:%d illegal ports number, port=%s", port);
                return -1;
            }
        }
    }
    *ppList = list.Release();
    return 0;
}
