#include <unicode/ucol.h>

#include "qlib_err.h"
#include "qlib_unicode.h"
#include "qlib_unicode_icu.h"

namespace {
// Opened once and kept until exit: opening a collator is costly and every
// case-insensitive comparison needs it.
UCollator *processCollator = nullptr;
}  // namespace

UCollator *QLIBIUnicodeOpenCollator(void)
{
    if (processCollator != nullptr) {
        return processCollator;
    }
    const char *locale = nullptr;
    if (QLIBIUnicodeGetLocale(0, &locale) < 0) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollator *collator = ucol_open(locale, &status);
    // Warnings (a fallback to the root locale) still give a usable collator.
    if (U_FAILURE(status) || collator == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return nullptr;
    }
    processCollator = collator;
    return processCollator;
}
