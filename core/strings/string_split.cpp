/*
 * Cuts a private copy of text at the separators, because strsep writes terminators into what it
 * scans, and pushes each piece until the cursor becomes null.
 */
#include "string_split.h"

#include <cstdlib>
#include <cstring>

#include "qlib_err.h"
#include "qlib_str.h"

namespace kest::core {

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
        char *field = skipEmpty ? QLIBCStrTokNext(&cursor, seps) : strsep(&cursor, seps);
        // Null comes from QLIBCStrTokNext when only empty fields were left.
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

}  // namespace kest::core
