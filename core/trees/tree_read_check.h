#ifndef KEST_CORE_TREE_READ_CHECK_H
#define KEST_CORE_TREE_READ_CHECK_H

// Whether a file is still what a copy read of it.

#include <sys/stat.h>

namespace kest::core::tree {

// The same content as read: size, modification and change times to the
// nanosecond (the identity is the caller's to compare).
inline bool SameAsRead(const struct stat &read, const struct stat &now)
{
    return read.st_size == now.st_size && read.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           read.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           read.st_ctim.tv_sec == now.st_ctim.tv_sec && read.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

}  // namespace kest::core::tree

#endif
