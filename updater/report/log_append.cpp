/*
 * Adds one time-stamped line to the history log.
 */
#include <ctime>
#include <new>
#include <string>

#include "qlib_err.h"
#include "updt_report.h"

void UPDTLogAppend(const char *text)
{
    if (text == nullptr) {
        return;
    }
    char stamp[64] = "";
    time_t now = time(nullptr);
    struct tm local;
    // When the local time cannot be worked out, the stamp stays empty and the line starts with the
    // tab.
    if (localtime_r(&now, &local) != nullptr) {
        strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
    }
    try {
        QLIBCErrorLogSet(UPDT_HISTORY_LOG, (std::string(stamp) + "\t" + text).c_str());
    } catch (const std::bad_alloc &) {
        // Without memory the line is lost; the run goes on.
    }
}
