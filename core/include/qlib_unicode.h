#ifndef KEST_CORE_QLIB_UNICODE_H
#define KEST_CORE_QLIB_UNICODE_H

#include "qlib_defs.h"

// Case-independent handling of UTF-8 names (shares, users, groups) in the
// process's collation locale. The ICU-level helpers are in qlib_unicode_icu.h.

QLIB_BEGIN_DECLS

// -1, 0 or 1 as a sorts before, equal to or after b once both are upper-cased
// and collated; -2 on failure.
int QLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b);

// The number of code points, or -1.
int QLIBCUnicodeUTF8StrCountChar(const char *text);

// The byte length of the upper-cased text, or -1. With cbDst > 0 the result
// is copied to dst when it is shorter than cbDst, else dst gets the empty
// text; cbDst 0 only measures.
int QLIBCUnicodeUTF8StrUpper(const char *src, char *dst, int cbDst);

// Points *ppszLocale at the process's collation locale; 1, or -1 (QLIB_ERR_NOT_FOUND)
// when it is not one of the supported locales. The check is made once unless
// forced.
int QLIBIUnicodeGetLocale(int force, const char **ppszLocale);

QLIB_END_DECLS

#endif
