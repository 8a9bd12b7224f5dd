/*
 * Splits a text at any character of a separator set and pushes the fields onto a string list,
 * returning how many were pushed or -1. Split works on a private copy, because strsep overwrites
 * each separator it finds with a terminator.
 */
#include <cstdlib>
#include <cstring>

#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "string_split.h"

namespace kest::str {

int Split(const char *text, const char *seps, PQLIBSZLIST *ppList, bool skipEmpty)
{
    char *copy = strdup(text);
    if (copy == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int pushed = 0;
    char *cursor = copy;
    while (cursor != nullptr) {
        // With "," as separator, "a,,b" gives a and b when empty fields are skipped, else a, an
        // empty field and b.
        char *field = skipEmpty ? QLIBCStrTokNext(&cursor, seps) : strsep(&cursor, seps);
        if (field == nullptr) {
            break;
        }
        if (QLIBCSzListPush(ppList, field) < 0) {
            pushed = -1;
            break;
        }
        ++pushed;
    }
    free(copy);
    return pushed;
}

}  // namespace kest::str

char *QLIBCStrTokNext(char **ppCursor, const char *seps)
{
    if (ppCursor == nullptr || seps == nullptr) {
        return nullptr;
    }
    // strsep sets the cursor to null after the last field, which ends the loop.
    while (*ppCursor != nullptr) {
        char *token = strsep(ppCursor, seps);
        if (*token != '\0') {
            return token;
        }
    }
    return nullptr;
}

int QLIBCStrTok(const char *text, const char *seps, PQLIBSZLIST *ppList)
{
    QLIB_ARG_CHECK(NULL != text, 0, -1);
    QLIB_ARG_CHECK(NULL != seps, 0, -1);
    QLIB_ARG_CHECK(NULL != ppList && NULL != *ppList, 0, -1);
    return kest::str::Split(text, seps, ppList, true);
}
