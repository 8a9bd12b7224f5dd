/*
 * Compares two UTF-8 texts regardless of case by upper-casing both and collating the results.
 * Gives -1, 0 or 1 for the order and -2 for a failure, so a caller must not read every negative
 * value as "less".
 */
#include <unicode/ucol.h>

#include "qlib_err.h"
#include "qlib_unicode.h"
#include "qlib_unicode_icu.h"
#include "unicode_convert.h"

int QLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b)
{
    QLIB_ARG_CHECK(NULL != a, 0, -2);
    QLIB_ARG_CHECK(NULL != b, 0, -2);

    UCollator *collator = QLIBIUnicodeOpenCollator();
    if (collator == nullptr) {
        return -2;
    }
    kest::core::Utf16Text upperA;
    kest::core::Utf16Text upperB;
    if (!kest::core::UpperFromUtf8(a, upperA) || !kest::core::UpperFromUtf8(b, upperB)) {
        return -2;
    }
    switch (ucol_strcoll(collator, upperA.text.get(), upperA.length, upperB.text.get(),
                         upperB.length)) {
    case UCOL_LESS:
        return -1;
    case UCOL_EQUAL:
        return 0;
    default:
        return 1;
    }
}
