#ifndef KEST_SHARES_INDEX_QUEUES_H
#define KEST_SHARES_INDEX_QUEUES_H

// The writers of the two kinds of index queue: a share's file-index queue
// and the media queue with its daemon.

#include <string>

#include "kest_share.h"

namespace kest::shares::index {

// Appends one line to the share's file-index queue. With rebuild set nothing
// is written when a rebuild is queued already. 0 or -1.
int WriteShareQueue(const KESTSHARE &share, const std::string &line, bool rebuild);

// Whether a rebuild of the path waits in the media queue already.
bool MediaRebuildQueued(const std::string &path);

// Appends one line to the media queue and wakes its daemon. 0 or -1.
int WriteMediaQueue(const std::string &line);

}  // namespace kest::shares::index

#endif
