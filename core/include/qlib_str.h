#ifndef KEST_CORE_QLIB_STR_H
#define KEST_CORE_QLIB_STR_H

#include <stdarg.h>
#include <stddef.h>

#include "qlib_defs.h"
#include "qlib_szlist.h"

// Text helpers under the settings-file parser and most callers. White space
// is exactly TAB, LF, CR and SPACE. A heap string is allocated here and freed
// with QLIBCStrFree.

QLIB_BEGIN_DECLS

// 1 for TAB, LF, CR and SPACE; vertical tab and form feed are not white space.
int QLIBIStrIsSpace(int c);

// Strips white space at both ends, then one pair of double quotes enclosing
// the rest. In place when out is null or text, else into out (text's length
// + 1 bytes). The new length, or -1.
int QLIBCStrTrimSpace(char *text, char *out);

// The next non-empty token at *ppCursor (cut off with a NUL, the cursor moved
// past it, null at the end), or null.
char *QLIBCStrTokNext(char **ppCursor, const char *seps);
// Pushes every non-empty token (QLIBCStrTok) or every field, empty ones too
// (QLIBCStrSep), of text onto the list. The number pushed, or -1.
int QLIBCStrTok(const char *text, const char *seps, PQLIBSZLIST *ppList);
int QLIBCStrSep(const char *text, const char *seps, PQLIBSZLIST *ppList);
// Splits key=value at the first "=", trims both (QLIBCStrTrimSpace) and pushes
// key, then value. 0, or -1 (QLIB_ERR_BAD_PARAMETER) without "=" or with an empty key.
int QLIBCStrSepPair(const char *line, PQLIBSZLIST *ppList);

// A new heap string with the formatted text, or null.
char *QLIBCStrGet(const char *format, ...) QLIB_PRINTF(1, 2);
// Formats into the caller's allocated buffer: 0 when it fit, 1 when the
// buffer was grown to the length + 1 and the caller must format again, -1.
// The length goes to *pcchLen when given.
int QLIBIStrVFormat(char **pszNew, size_t *pcbAlloc, int *pcchLen, const char *format,
                    va_list args);
// Appends text to the heap string *ppStr of *pcbSize bytes, allocating and
// growing it (1024 bytes at least each time). 0 or -1.
int QLIBCStrCat(char **ppStr, int *pcbSize, const char *text);
void QLIBCStrFree(char *str);

// Replaces the first occurrence of pattern, into out or (out null) text
// itself; size is the destination's room. 1 replaced, 0 absent (nothing
// written), -1 (QLIB_ERR_BUFFER_TOO_SMALL when size is short of the result, even if absent).
int QLIBCStrReplace(char *text, const char *pattern, const char *replacement, char *out, int size);
int QLIBCStrRemove(char *text, const char *pattern, char *out, int size);

// Lower-cases A to Z into out (size bytes) or, out null, in place. The
// result, or null.
char *QLIBCStrCaseLower(char *text, int ignored, char *out, int size);

// Copies text to out turning ";," into ":" and ";;" into ";"; any other ";"
// ends the copy. The decoded length, or -1.
int QLIBCStrDecodeColon(const char *text, char *out, int size);

QLIB_END_DECLS

#endif
