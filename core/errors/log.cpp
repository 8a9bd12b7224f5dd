/*
 * Hands a printf-style message and its priority to syslog by way of vsyslog.
 */
#include "qlib_log.h"

#include <cstdarg>

void QLIBCLog(int priority, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsyslog(priority, format, args);
    va_end(args);
}
