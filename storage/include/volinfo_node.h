#ifndef KEST_STORAGE_VOLINFO_NODE_H
#define KEST_STORAGE_VOLINFO_NODE_H

// The texts of a mounted-volume node.

#include <cstring>
#include <initializer_list>

#include "kest_volume.h"
#include "qlib_log.h"

namespace kest::disks {

// Sets the node's mount path and device; false (logged) when either does not
// fit its field: a cut path names another folder, so no node is made of it.
inline bool SetNodeTexts(KESTVOLINFOLIST *node, const char *path, const char *device)
{
    for (const char *text : {path, device}) {
        if (strlen(text) >= KEST_VOLINFO_TEXT_SIZE) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] is too long for a volume node", text);
            return false;
        }
    }
    strcpy(node->szPath, path);
    strcpy(node->szDevice, device);
    return true;
}

}  // namespace kest::disks

#endif
