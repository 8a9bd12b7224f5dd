/*
 * Formats a time as local date and time in one static buffer, which the next call overwrites.
 */
#include <ctime>

#include "kest_log.h"

namespace {

char formatted[101];

}  // namespace

const char *KESTLogTimeFormat(int32_t time)
{
    time_t when = time;
    struct tm local;
    formatted[0] = '\0';
    if (localtime_r(&when, &local) != nullptr) {
        strftime(formatted, sizeof formatted, "%Y/%m/%d %H:%M:%S", &local);
    }
    return formatted;
}
