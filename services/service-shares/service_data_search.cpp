/*
 * Finds the volume where a service's data already lies. A share is resolved by its path, while the
 * folder types are looked for on one volume after another, in the caller's list or in one
 * enumerated here. The folder scan gives 1 with the volume's path in szVolume or 0 when no volume
 * has the folder, and bad arguments or an unknown share type give -1.
 */
#include <cstdio>
#include <string>

#include "kest_ext_volume.h"
#include "kest_service_share.h"
#include "kest_share.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_table.h"

namespace {

// The first usable volume of the list that holds the folder.
int ScanVolumes(const KESTVOLINFOLIST *list, const KEST_SERVICE_SETTING *setting, int types,
                char *volume, int cbVolume)
{
    for (const KESTVOLINFOLIST *node = list; node != nullptr; node = node->pNext) {
        // The type is a bit mask, so one bit shared with types is enough. These tests come before
        // the folder check, which then runs only on volumes that could be used.
        if (node->mounted != 1 || node->writable != 1 || (node->type & types) == 0 ||
            kest::services::FsExcluded(setting->excluded_fs, node->fsId)) {
            continue;
        }
        std::string folder = std::string(node->szPath) + "/" + setting->share_path;
        if (KESTShareCheckFolderState(folder.c_str()) == 1) {
            snprintf(volume, static_cast<size_t>(cbVolume), "%s", node->szPath);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int KESTServiceDataSearch(const KESTVOLINFOLIST *pList, const KEST_SERVICE_SETTING *pSetting,
                          char *szVolume, int cbVolume)
{
    if (pSetting == nullptr || szVolume == nullptr || cbVolume <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Cleared before the search, so a folder scan that finds nothing leaves an empty text and not
    // the caller's old content.
    szVolume[0] = '\0';
    // A mask of 0 would match no volume in the scan, so it stands for the internal ones.
    int types = pSetting->volume_types != 0 ? pSetting->volume_types : KEST_VOLUME_INTERNAL;
    switch (pSetting->share_type) {
    case KEST_SERVICE_SHARE: {
        int found = KESTServiceVolumeGetByShare(pSetting->share_path, szVolume, cbVolume);
        if (found < 0) {
            QLIB_LOG_FUNC(LOG_ERR,
                          "%s(%d)[%X] Failed to Get Volume by Share path for service: share "
                          "name = %s",
                          QLIBCErrGet(), pSetting->name);
        }
        return found;
    }
    case KEST_SERVICE_FOLDER:
    case KEST_SERVICE_DATABASE_FOLDER: {
        if (pList != nullptr) {
            // The caller's list is only read and stays the caller's to free.
            return ScanVolumes(pList, pSetting, types, szVolume, cbVolume);
        }
        KESTVOLINFOLIST *all = KESTMountVolAllEnum(nullptr, types);
        int found = ScanVolumes(all, pSetting, types, szVolume, cbVolume);
        // The path found was copied into szVolume, so the list can go before the return.
        KESTMountVolInfoFree(all);
        return found;
    }
    default:
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)[%X] Bad Share type %d for service: share name = %s",
                      QLIBCErrGet(), pSetting->share_type, pSetting->name);
        return -1;
    }
}
