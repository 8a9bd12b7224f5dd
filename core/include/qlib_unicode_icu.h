#ifndef KEST_CORE_QLIB_UNICODE_ICU_H
#define KEST_CORE_QLIB_UNICODE_ICU_H

// The helpers that speak ICU's own types. Kept apart from qlib_unicode.h so
// that ordinary callers do not pull in ICU's headers.

#include <unicode/utypes.h>

#include "qlib_defs.h"

struct UCollator;

QLIB_BEGIN_DECLS

// Upper-cases src into the malloc'ed buffer *ppDst of cchDst units, growing
// it (QLIBCReallocOrFree) when the result and its terminator do not fit.
// Returns the result's length in units, or -1.
int QLIBIUnicodeUTF16StrUpper(const UChar *src, UChar **ppDst, int cchDst);

// The process's collator, opened on first use and kept until exit; null
// (QLIB_ERR_OPEN_FAILED) when it cannot be opened, retried on the next call.
struct UCollator *QLIBIUnicodeOpenCollator(void);

QLIB_END_DECLS

#endif
