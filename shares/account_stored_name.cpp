/*
 * Looks a record up by its upper-case name and copies out the text before the first colon. A null
 * szBuf makes it a plain existence test that leaves the record's format unchecked. A record that
 * exists can still give 0, when it is malformed or its name does not fit.
 */
#include "account_stored_name.h"

#include <cstring>

#include "qlib_err.h"

namespace kest::shares {

int StoredNameGet(QLIBBDB *db, const char *szUpperName, int cchName, char *szBuf, int cbBuf,
                  int notFound)
{
    void *data = nullptr;
    size_t size = 0;
    // The stored key includes its NUL, so "ADMIN" with cchName 5 is looked up as 6 bytes.
    if (QLIBCBdbGet(db, szUpperName, static_cast<size_t>(cchName) + 1, &data, &size) != 0) {
        QLIBCBdbFree(data);
        QLIB_ERR_SET(notFound);
        return 0;
    }
    int found = 1;
    if (szBuf != nullptr) {
        const char *value = static_cast<const char *>(data);
        const void *colon = memchr(value, ':', size);
        size_t length = colon != nullptr ? static_cast<size_t>(static_cast<const char *>(colon) - value) : 0;
        // Written before the length is compared with cbBuf, so a non-null buffer needs at least 1
        // byte. For "Admin:1026" the length is 5 and cbBuf must be 6 or more.
        szBuf[0] = '\0';
        if (colon == nullptr || memchr(value, '\0', length) != nullptr) {
            QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
            found = 0;
        } else if (length >= static_cast<size_t>(cbBuf)) {
            QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
            found = 0;
        } else {
            memcpy(szBuf, value, length);
            szBuf[length] = '\0';
        }
    }
    QLIBCBdbFree(data);
    return found;
}

}  // namespace kest::shares
