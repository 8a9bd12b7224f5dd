#include "account_stored_name.h"

#include <cstring>
#include <vector>

#include "qlib_err.h"

namespace kest::shares {

namespace {

// How much of the value is unscrambled at first; a group's value holds its
// whole member list after the name, which a lookup must not pay for.
constexpr size_t kFirstPart = 64;

// The name before the first ":" of the plain value into the buffer.
int NameFromPlain(const char *plain, size_t size, char *szBuf, int cbBuf)
{
    szBuf[0] = '\0';
    const void *colon = size > 0 ? memchr(plain, ':', size) : nullptr;
    size_t length =
        colon != nullptr ? static_cast<size_t>(static_cast<const char *>(colon) - plain) : 0;
    if (colon == nullptr || memchr(plain, '\0', length) != nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return 0;
    }
    if (length >= static_cast<size_t>(cbBuf)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return 0;
    }
    memcpy(szBuf, plain, length);
    szBuf[length] = '\0';
    return 1;
}

// The same from the stored value, unscrambling only as far as the first ":"
// (the scrambler works byte by byte by position).
int NameFromValue(const DBT &value, char *szBuf, int cbBuf)
{
    std::vector<char> plain;
    for (size_t part = kFirstPart;; part *= 2) {
        const size_t size = part < value.size ? part : value.size;
        DBT prefix = {value.data, size};
        plain.resize(size);
        size_t cb = size;
        if (size > 0 && QLIBCBdbDbtEncode(&prefix, plain.data(), &cb) != 0) {
            szBuf[0] = '\0';
            return 0;
        }
        if (size == value.size || memchr(plain.data(), ':', size) != nullptr) {
            return NameFromPlain(plain.data(), size, szBuf, cbBuf);
        }
    }
}

}  // namespace

int StoredNameGet(QLIBBDB *db, const char *szUpperName, int cchName, char *szBuf, int cbBuf,
                  int notFound)
{
    DB *raw = db != nullptr ? db->pDb : nullptr;
    DBT key = {const_cast<char *>(szUpperName), static_cast<size_t>(cchName) + 1};
    DBT value = {};
    int rc = raw != nullptr ? raw->get(raw, &key, &value, 0) : -1;
    if (rc == 1) {
        QLIB_ERR_SET(notFound);
        return 0;
    }
    if (rc != 0) {
        // Through the database's own reading, which reports the failure.
        void *data = nullptr;
        size_t size = 0;
        int found = 0;
        if (QLIBCBdbGet(db, szUpperName, static_cast<size_t>(cchName) + 1, &data, &size) != 0) {
            QLIB_ERR_SET(notFound);
        } else {
            found = szBuf != nullptr
                        ? NameFromPlain(static_cast<const char *>(data), size, szBuf, cbBuf)
                        : 1;
        }
        QLIBCBdbFree(data);
        return found;
    }
    return szBuf != nullptr ? NameFromValue(value, szBuf, cbBuf) : 1;
}

}  // namespace kest::shares
