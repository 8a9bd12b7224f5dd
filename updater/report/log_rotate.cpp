/*
 * Checks the history log's size by name; a missing log or exactly 10000 bytes changes nothing.
 */
#include <sys/stat.h>

#include "qlib_err.h"
#include "updt_report.h"

namespace {
constexpr off_t kHistoryLimit = 10000;
}  // namespace

void UPDTLogRotate(void)
{
    struct stat st;
    if (stat(UPDT_HISTORY_LOG, &st) == 0 && st.st_size > kHistoryLimit) {
        QLIBCErrorLogClear(UPDT_HISTORY_LOG);
    }
}
