/*
 * Gathers a service's setting from the service table, the share database and the link on disk.
 * Everything is built in a local copy that reaches *pSetting in one go at the end, even when the
 * link lookup fails. Callers depend on this: with a setting zeroed beforehand, a negative result
 * and an id still 0 mean an unknown service, while a negative result with an id comes with usable
 * fields.
 */
#include <cstdio>
#include <cstring>

#include "kest_service_share.h"
#include "kest_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_table.h"

namespace {

// The storage relative to a volume: a share by the name the share database
// keeps for it.
void FillSharePath(KEST_SERVICE_SETTING *setting)
{
    char *out = setting->share_path;
    size_t cbOut = sizeof setting->share_path;
    switch (setting->share_type) {
    case KEST_SERVICE_SHARE: {
        KESTSHARE *share = nullptr;
        // Whatever the reason for a failed lookup, the table's name is used. The text is copied
        // out before the share is freed.
        snprintf(out, cbOut, "%s",
                 KESTShareGet(setting->name, &share) == 0 ? share->szName : setting->name);
        KESTShareFree(share);
        break;
    }
    case KEST_SERVICE_DATABASE_FOLDER:
        snprintf(out, cbOut, "@database/%s", setting->name);
        break;
    case KEST_SERVICE_FOLDER:
        snprintf(out, cbOut, "@%s", setting->name);
        break;
    // An unknown type leaves share_path empty, as the setting was zeroed.
    default:
        break;
    }
}

}  // namespace

int KESTServiceSettingGet(int id, KEST_SERVICE_SETTING *pSetting)
{
    const kest::services::ServiceRow *row = kest::services::ServiceRowGet(id);
    if (row == nullptr || pSetting == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_SERVICE_SETTING setting = {};
    setting.id = row->id;
    snprintf(setting.name, sizeof setting.name, "%s", row->name);
    snprintf(setting.link_path, sizeof setting.link_path, "%s", row->link);
    snprintf(setting.run_key, sizeof setting.run_key, "%s", row->runKey);
    // A service without support keys counts as supported from the start; one with keys needs the
    // answer 1 from KESTServiceSupportGet below.
    setting.supported = row->supportKeys[0] == nullptr ? 1 : 0;
    setting.share_type = row->shareType;
    setting.table_flag = row->tableFlag;
    setting.volume_types = row->volumeTypes;
    setting.excluded_fs = row->excludedFs;
    FillSharePath(&setting);
    if (KESTServiceSupportGet(id) == 1) {
        setting.supported = 1;
    }
    // Fills link_target and volume from the link. The raw result is returned at the end, so
    // callers can tell an error from a missing link, which the field linked, only 1 or 0, does not
    // show.
    int linked = KESTServiceVolumeGetByLink(setting.link_path, setting.link_target,
                                            sizeof setting.link_target, setting.volume,
                                            sizeof setting.volume);
    setting.linked = linked == 1 ? 1 : 0;
    if (setting.volume[0] != '\0') {
        // Cleared so that the code logged below comes from the parse and not from an earlier call,
        // such as a share lookup that found nothing.
        QLIBCErrSetCode(0);
        KEST_VOLUME_NUM volume;
        // Only a path that parses as a USB or SATA volume sets external; a failed parse is logged,
        // leaves it 0 and does not change the result.
        if (KESTVolumePathNumParse(setting.volume, &volume) < 1) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to check volume type: path=[%s], kesterr=0x%04X",
                     setting.volume, QLIBCErrGet());
        } else if (volume.type == KEST_VOLUME_USB || volume.type == KEST_VOLUME_SATA) {
            setting.external = 1;
        }
    }
    *pSetting = setting;
    return linked;
}
