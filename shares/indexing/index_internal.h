#ifndef KEST_SHARES_INDEX_INTERNAL_H
#define KEST_SHARES_INDEX_INTERNAL_H

// What the file-index and media-index functions share: the model's support
// switches, absolute paths, and the writers of the two kinds of queue.

#include <string>

#include "kest_share.h"

namespace kest::shares::index {

// Read once per process from the model's defaults.
bool FileIndexSupported();
bool MediaIndexSupported();

// A relative path behind the working directory ("./" dropped from a path
// longer than 2 bytes); empty when the directory cannot be read.
std::string Absolute(const char *path);

// Whether a path's text after its share's path begins with "#recycle" as a
// whole component.
bool InShareRecycle(const std::string &path, const KESTSHARE &share);

// Appends one line to the share's file-index queue. With rebuild set nothing
// is written when a rebuild is queued already. 0 or -1.
int WriteShareQueue(const KESTSHARE &share, const std::string &line, bool rebuild);

// Whether a rebuild of the path waits in the media queue already.
bool MediaRebuildQueued(const std::string &path);

// Appends one line to the media queue and wakes its daemon. 0 or -1.
int WriteMediaQueue(const std::string &line);

}  // namespace kest::shares::index

#endif
