/*
 * Formats a value printf-style and stores it under a key in kDomainInfo, returning 0 or -1.
 */
#include <cstdarg>
#include <cstdio>

#include "domain_files.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "wini.h"

int WINIDomainInfoSet(const char *szKey, const char *szFormat, ...)
{
    QLIB_ARG_CHECK(NULL != szKey, 0, -1);
    QLIB_ARG_CHECK(NULL != szFormat, 0, -1);
    char value[1024];
    va_list args;
    va_start(args, szFormat);
    // The value holds at most 1023 bytes and its NUL; vsnprintf cuts off the rest.
    vsnprintf(value, sizeof value, szFormat, args);
    va_end(args);
    return QLIBCFileSetKeyValue(kest::services::domain::kDomainInfo, szKey, value, nullptr) == 1
               ? 0
               : -1;
}
