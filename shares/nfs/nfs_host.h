#ifndef KEST_SHARES_NFS_HOST_H
#define KEST_SHARES_NFS_HOST_H

// One exports(5) client: a host, a network or a wildcard. Anything else
// written in its place would add options or clients to an export line.

#include <cstring>

#include "kest_nfs.h"

namespace kest::shares::nfs {

inline bool HostIsClient(const char *host)
{
    size_t length = strnlen(host, KEST_NFS_HOST_SIZE);
    if (length == 0 || length == KEST_NFS_HOST_SIZE || host[0] == '-') {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(host[i]);
        if (c <= ' ' || c == 0x7F || c == '(' || c == ')') {
            return false;
        }
    }
    return true;
}

}  // namespace kest::shares::nfs

#endif
