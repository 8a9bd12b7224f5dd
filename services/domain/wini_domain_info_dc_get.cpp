#include <cstdlib>
#include <ctime>

#include "core_clock.h"
#include "qlib_err.h"
#include "wini.h"

// The Samba components record the controller they last talked to; only a
// contact of the last 30 seconds tells which one the join used.
int WINIDomainInfoDCGet(const char *szServerKey, const char *szTimeKey, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(NULL != szServerKey && NULL != szTimeKey, 0, -1);
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    int found = WINIDomainInfoGet(szServerKey, szBuf, cbBuf);
    if (found <= 0) {
        return found;
    }
    char stamp[32] = "";
    found = WINIDomainInfoGet(szTimeKey, stamp, sizeof stamp);
    if (found < 0) {
        return -1;
    }
    if (found == 0) {
        return 1;
    }
    long long seen = strtoll(stamp, nullptr, 10);
    long long now = static_cast<long long>(kest::core::Now());
    return now - seen <= 30 ? 1 : 0;
}
