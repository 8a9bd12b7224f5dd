#ifndef KEST_SHARES_INDEX_PATHS_H
#define KEST_SHARES_INDEX_PATHS_H

// The paths the index queues are told of.

#include <string>

#include "kest_share.h"

namespace kest::shares::index {

// A relative path behind the working directory ("./" dropped from a path
// longer than 2 bytes); empty when the directory cannot be read.
std::string Absolute(const char *path);

// Whether a path's text after its share's path begins with "#recycle" as a
// whole component.
bool InShareRecycle(const std::string &path, const KESTSHARE &share);

}  // namespace kest::shares::index

#endif
