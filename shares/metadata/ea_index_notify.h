#ifndef KEST_SHARES_EA_INDEX_NOTIFY_H
#define KEST_SHARES_EA_INDEX_NOTIFY_H

// The index notifications of the metadata operations: the share's
// file-index queue (KESTFIndexAdd) and the media-index queue (KESTIndexAdd),
// each sent when the selector asks for it (a null selector asks for both).
// Nobody waits for the daemons and no result changes the operation's.

#include "kest_ea_copy.h"
#include "kest_share_index.h"

namespace kest::shares {

void FileIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                     int op);
void MediaIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                      int op);

}  // namespace kest::shares

#endif
