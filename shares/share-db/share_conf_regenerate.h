#ifndef KEST_SHARES_SHARE_CONF_REGENERATE_H
#define KEST_SHARES_SHARE_CONF_REGENERATE_H

// smb.conf written anew from the share database: whole, or around the shares
// a change concerns.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kest_share.h"

namespace kest::shares::share {

// One record of the database as its section: a reserved section's list
// ("#" key of a reserved name) or a share. Other "#" records write nothing.
// 0, or -1 logged with the key.
int WriteRecordSection(FILE *out, const std::string &key, const void *value, size_t size);

// smb.conf replaced by what `write` puts into its temporary (0, or -1 that
// leaves smb.conf as it was), and the database's sync time set to the new
// file's. 0, or -1 logged.
int ReplaceShareConf(KEST_SHARE_DB *db, const std::function<int(FILE *)> &write);

// smb.conf written whole from the database: its reserved sections first,
// then its shares, in key order. 0, or -1 with smb.conf as it was.
int DumpAllRecords(KEST_SHARE_DB *db);

// smb.conf after a change of the shares named (old and new names alike):
// each section of theirs is written from the database in place of the
// first that stood under its key (sections of a key it no longer holds
// are dropped; a later one under the same key, a name in another case,
// stays without the keys the written section sets), one the file lacks goes
// before the first share whose key sorts after it, and every other byte of
// the file comes through as it was, the sections the database never took
// among them. Without smb.conf, everything is written from the database.
// The shares of an earlier call whose write failed (kept in the database)
// are written too. 0, or -1 with smb.conf as it was and the names kept for
// the next call.
int DumpShareChange(KEST_SHARE_DB *db, const std::vector<std::string> &names);

}  // namespace kest::shares::share

#endif
