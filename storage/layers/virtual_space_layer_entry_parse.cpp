/*
 * Splits the text of a layer entry, name:value items joined by commas, into the caller's hash. The
 * hash is not cleared first, and a failure leaves the items set before it.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTVirtualSpaceLayerEntryParse(const char *szEntry, PQLIBSZHASH *ppHash)
{
    QLIB_ARG_CHECK(szEntry != nullptr, 0, -1);
    QLIB_ARG_CHECK(ppHash != nullptr && *ppHash != nullptr, 0, -1);
    const std::string entry = szEntry;
    size_t start = 0;
    // With "a:1,b:2" start goes 0, 4, 8 and 8 > 7 ends the loop. A trailing comma yields one empty
    // piece, skipped below.
    while (start <= entry.size()) {
        size_t comma = entry.find(',', start);
        size_t end = comma == std::string::npos ? entry.size() : comma;
        std::string piece = entry.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            continue;
        }
        // A value may hold colons: the name ends at the first.
        size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            QLIB_LOG(LOG_ERR, "%s:%d bad entry [%s]", szEntry);
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            return -1;
        }
        std::string name = piece.substr(0, colon);
        if (QLIBCSzHashSetValue(ppHash, name.c_str(), piece.c_str() + colon + 1) < 0) {
            return -1;
        }
    }
    return 0;
}
