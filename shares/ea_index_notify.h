#ifndef KEST_SHARES_EA_INDEX_NOTIFY_H
#define KEST_SHARES_EA_INDEX_NOTIFY_H

// The index notifications of the metadata operations: the share's
// file-index queue (KESTFIndexAdd) and the media-index queue (KESTIndexAdd),
// each sent when the selector asks for it (a null selector asks for both).
// Nobody waits for the daemons and no result changes the operation's.

#include "kest_ea_copy.h"

namespace kest::shares {

// Operations of the two queues used here.
constexpr int kFileIndexAdded = 1;     // "a:"
constexpr int kFileIndexMovedIn = 3;   // "A:"
constexpr int kFileIndexRenamed = 4;   // "N:new:old"
constexpr int kFileIndexRemoved = 6;   // "D:"
constexpr int kMediaIndexAddFile = 1;  // "a:"
constexpr int kMediaIndexAddDir = 3;   // "A:"
constexpr int kMediaIndexRenamed = 4;  // "n:" (the queue writes a folder's as "N:")
constexpr int kMediaIndexRemoved = 7;  // "D:"

// The queue writers, until the share read side's own are built: the
// defaults write nothing.
struct IndexCalls {
    int (*KESTFIndexAdd)(const char *szPath, const char *szPath2, int op);
    int (*KESTIndexAdd)(const char *szPath, const char *szPath2, int op);
};
extern IndexCalls indexCalls;
const IndexCalls &IndexCallsDefault();

void FileIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                     int op);
void MediaIndexNotify(const KEST_EA_INDEX_SELECTOR *selector, const char *path, const char *path2,
                      int op);

}  // namespace kest::shares

#endif
