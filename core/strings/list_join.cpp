/*
 * Joins the items of a list into a caller's heap buffer, growing it when it is too small. The
 * caller must go on with *ppBuf, since growth can move it; if growth fails, the buffer is freed,
 * the pointer null and the size 0.
 */
#include <climits>
#include <cstring>

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"
#include "qlib_szlist.h"
#include "szlist_block.h"

using namespace kest::core;

int QLIBCSzListJoin(const QLIBSZLIST *list, const char *sep, char **ppBuf, int *pcbBuf)
{
    if (list == nullptr || sep == nullptr || ppBuf == nullptr || *ppBuf == nullptr ||
        pcbBuf == nullptr || *pcbBuf < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Parameter error");
        return -1;
    }
    // An empty list leaves the buffer as it was.
    if (list->nItem == 0) {
        return 0;
    }
    size_t sepLength = strlen(sep);
    uint64_t total = 1;
    for (uint32_t i = 0; i < list->nItem; ++i) {
        // Counts a separator after the last item too: a and bc with ", " give 1 + 3 + 4 = 8, which
        // is also the return value.
        total += strlen(Text(list, i)) + sepLength;
    }
    if (total > INT_MAX) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        QLIB_LOG(LOG_ERR, "%s:%d Out of memory!!");
        return -1;
    }
    if (static_cast<uint64_t>(*pcbBuf) < total) {
        *ppBuf = static_cast<char *>(QLIBCReallocOrFree(*ppBuf, total));
        if (*ppBuf == nullptr) {
            *pcbBuf = 0;
            QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
            QLIB_LOG(LOG_ERR, "%s:%d Out of memory!!");
            return -1;
        }
        *pcbBuf = static_cast<int>(total);
    }
    char *out = *ppBuf;
    // Clearing the whole buffer supplies the terminator.
    memset(out, 0, static_cast<size_t>(*pcbBuf));
    for (uint32_t i = 0; i < list->nItem; ++i) {
        const char *text = Text(list, i);
        size_t length = strlen(text);
        memcpy(out, text, length);
        memcpy(out + length, sep, sepLength);
        out += length + sepLength;
    }
    // The last separator is not part of the text.
    memset(out - sepLength, 0, sepLength);
    return static_cast<int>(total);
}
