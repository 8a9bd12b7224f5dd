#ifndef KEST_SHARES_ACCOUNT_STORED_NAME_H
#define KEST_SHARES_ACCOUNT_STORED_NAME_H

// The stored form of a name: the first field of its value in a name database.

#include "qlib_bdb.h"

namespace kest::shares {

// 1 when the key (the upper-cased name, cchName bytes) is stored, else 0 with
// notFound (or the database's error); with a buffer, the name as stored: 0
// with the buffer emptied and QLIB_ERR_BAD_FORMAT when the value has no ":", 0
// when it does not fit (QLIB_ERR_BUFFER_TOO_SMALL).
int StoredNameGet(QLIBBDB *db, const char *szUpperName, int cchName, char *szBuf, int cbBuf,
                  int notFound);

}  // namespace kest::shares

#endif
