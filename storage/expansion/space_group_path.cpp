/*
 * Finds the path of a space's volume group, from its record if that has one, else by parsing its
 * device path.
 */
#include "space_group_path.h"

#include <cstdio>
#include <cstring>

namespace kest::storage {

bool SpaceGroupPath(const SPACE_INFO *pSpace, char (&path)[LVM_PATH_SIZE])
{
    // Emptied first, so that a caller can read an empty path as no group.
    path[0] = '\0';
    if (pSpace->pVgInfo != nullptr && pSpace->pVgInfo->szPath[0] != '\0') {
        snprintf(path, sizeof path, "%s", pSpace->pVgInfo->szPath);
        return true;
    }
    LVM_PATH_INFO parsed = {};
    if (strncmp(pSpace->szDevPath, "/dev/vg", 7) != 0 ||
        KESTLvmPathParse(pSpace->szDevPath, &parsed) != 0) {
        return false;
    }
    snprintf(path, sizeof path, "%s", parsed.szVgPath);
    return true;
}

}  // namespace kest::storage
