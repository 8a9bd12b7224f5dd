/*
 * Chooses the volume for a service's data. A volume that already holds the data wins; otherwise it
 * is the first one in list order that passes the type, file system, mount and space tests. Both
 * steps use the caller's list, or volumes enumerated for the purpose when there is none. The
 * result is 1 with the path in szVolume, 0 when nothing suits, and -1 when nothing suits and the
 * search had failed as well.
 */
#include <cstdio>
#include <string>

#include "kest_ext_volume.h"
#include "kest_service_share.h"
#include "kest_space.h"
#include "kest_space_list.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_info.h"
#include "qlib_log.h"
#include "service_table.h"
#include "settings-files/settings_read.h"

namespace {

// An internal volume holds a service only on internal disks, unless the
// model lets spaces cross into expansion units.
bool SpacePasses(const KESTVOLINFOLIST *node)
{
    // Only the two internal types have a space to check; the others pass here.
    if (node->type != KEST_VOLUME_INTERNAL && node->type != KEST_VOLUME_INTERNAL_X) {
        return true;
    }
    std::string cross;
    // A yes here settles it for every internal volume, without enumerating spaces.
    if (kest::services::SettingRead(QLIB_INFO_DEFAULTS_CONF, "supportraidcross", 8, &cross) > 0 &&
        kest::services::IsYes(cross)) {
        return true;
    }
    SPACE_FILTER filter = {};
    filter.szSpacePath = node->szPath;
    SPACE_INFO *spaces = nullptr;
    bool passes = false;
    // The filter limits the answer to this volume's space. A space that cannot be read counts as
    // not passing, so the volume is skipped rather than chosen blindly.
    if (KESTSpaceInfoEnum(&filter, &spaces) <= 0 || spaces == nullptr) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to get space %s info", node->szPath);
    } else if (spaces->containerType != SPACE_CONTAINER_INTERNAL) {
        QLIB_LOG(LOG_DEBUG, "%s:%d Space container type is %d", spaces->containerType);
    } else {
        passes = true;
    }
    KESTSpaceInfoFree(spaces);
    return passes;
}

const KESTVOLINFOLIST *FirstFit(const KESTVOLINFOLIST *list, const KEST_SERVICE_SETTING *setting)
{
    for (const KESTVOLINFOLIST *node = list; node != nullptr; node = node->pNext) {
        // SpacePasses stands last because it reads a settings file and may enumerate spaces; the
        // tests on the node itself rule volumes out first.
        if ((node->type & setting->volume_types) != 0 &&
            !kest::services::FsExcluded(setting->excluded_fs, node->fsId) && node->mounted == 1 &&
            node->writable == 1 && SpacePasses(node)) {
            return node;
        }
    }
    return nullptr;
}

}  // namespace

int KESTServiceNewVolumeDecide(const KESTVOLINFOLIST *pList, const KEST_SERVICE_SETTING *pSetting,
                               char *szVolume, int cbVolume)
{
    if (pSetting == nullptr || szVolume == nullptr || cbVolume <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A failed search does not end the decision: the fallback below still runs, and found only
    // matters again if that finds nothing.
    int found = KESTServiceDataSearch(pList, pSetting, szVolume, cbVolume);
    if (found == 1) {
        return 1;
    }
    // Stays null when the caller gave a list, so the free below never touches that list.
    KESTVOLINFOLIST *all =
        pList == nullptr ? KESTMountVolAllEnum(nullptr, pSetting->volume_types) : nullptr;
    const KESTVOLINFOLIST *chosen = FirstFit(pList != nullptr ? pList : all, pSetting);
    if (chosen != nullptr) {
        // chosen may point into the list freed next, so its path is copied first; afterwards the
        // pointer is only compared with null.
        snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", chosen->szPath);
    }
    KESTMountVolInfoFree(all);
    if (chosen != nullptr) {
        return 1;
    }
    QLIB_ERR_SET(QLIB_ERR_VOLUME_INFO);
    return found < 0 ? -1 : 0;
}
