#ifndef KEST_SHARES_SHARE_DB_ACCESS_H
#define KEST_SHARES_SHARE_DB_ACCESS_H

// The share database as a set of one file (account_db_set.h), and its keys.

#include <cstdio>
#include <functional>
#include <string>

#include "accounts/account_db_set.h"
#include "kest_share.h"

namespace kest::shares {

const DbSet &ShareDbSet();

// The key of a share name: the name upper-cased, at most
// KEST_SHARE_KEY_SIZE - 1 bytes (stored with its NUL). 0, or -1 logged.
int ShareKey(const char *name, std::string &key);

// Walks the shares in key order from the first, reusing one record buffer
// (*ppShare, freed by the caller), until visit returns false: 0 at the end
// or after the last visit, -1 when a record cannot be read.
int WalkShares(KEST_SHARE_DB *db, KESTSHARE **ppShare,
               const std::function<bool(const KESTSHARE &)> &visit);

// Closes the handle and frees it; null is allowed.
void CloseShareDb(KEST_SHARE_DB *db);

// The sections of an smb.conf stream stored in the database, as
// KESTShareDBBuild stores them, without its sync time. 0 or -1.
int BuildShareSections(FILE *stream, KEST_SHARE_DB *db);

}  // namespace kest::shares

#endif
