#ifndef KEST_SHARES_SHARE_PATH_INDEX_H
#define KEST_SHARES_SHARE_PATH_INDEX_H

// The shares by path, for lookups that a file service makes per request:
// kept per process for one generation of the live database (share_db_view.h),
// so that a lookup costs a few hash probes however many shares there are.
// Filled only through a handle whose pages are the file's, and brought up to
// a later generation by reading again the shares it noted as changed.

#include <string>

#include "kest_share.h"

namespace kest::shares {

// The key (as stored, with its NUL) of the first share in key order whose
// path is the text or a leading part of it up to a "/": 1 found, 0 none, -1
// when the index cannot answer for this handle (one that wrote, or of
// another database, or when the database cannot be read; coded). Found, the
// record is to be read through the same handle.
int SharePathIndexFind(KEST_SHARE_DB *db, const char *path, std::string &key);

}  // namespace kest::shares

#endif
