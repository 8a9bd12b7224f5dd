/*
 * Splits text into fields and drops the empty ones, either one at a time from a writable buffer or
 * all at once onto a list.
 */
#include <cstdlib>
#include <cstring>

#include "qlib_err.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "push_fields.h"

char *QLIBCStrTokNext(char **ppCursor, const char *seps)
{
    if (ppCursor == nullptr || seps == nullptr) {
        return nullptr;
    }
    // strsep nulls the cursor after the last field: ",a," yields "a" first and null on the next
    // call.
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
    return kest::core::PushFields(text, seps, ppList, kest::core::EmptyFields::kSkip);
}
