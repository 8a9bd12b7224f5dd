#ifndef KEST_SHARES_SHARE_PATH_INDEX_H
#define KEST_SHARES_SHARE_PATH_INDEX_H

// The shares by path, for lookups that a file service makes per request:
// kept per process for one state of the database file, so that a lookup
// costs a few hash probes however many shares there are.

#include <string>

#include "kest_share.h"

namespace kest::shares {

// The key of the first share in key order whose path is the text or a
// leading part of it up to a "/": 1 found, 0 none, -1 when the database
// cannot be read (coded; the caller then walks it as before).
int SharePathIndexFind(KEST_SHARE_DB *db, const char *path, std::string &key);

// How old the file's times must be for what was read from it to be kept.
extern int sharePathSettledSeconds;

// This process changed a share database through some handle: what was read
// before no longer holds.
void SharePathIndexForget();

}  // namespace kest::shares

#endif
