/*
 * Places a built-in service, given by name, on a volume: the name becomes an id, the id a setting,
 * and the setting decides the volume handed to KESTServiceSet.
 */
#include <cstdio>

#include "kest_service_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "service_table.h"

int KESTServiceShareSetByName(const char *szName)
{
    QLIB_ARG_CHECK_TEXT(szName != nullptr, "((void *)0) != szShareName", 0, -1);
    int id = kest::services::ServiceNameTableId(szName);
    if (id == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_SERVICE_SETTING setting = {};
    // A failed read ends the call only if it left the id at 0, which is why the setting is zeroed
    // first.
    if (KESTServiceSettingGet(id, &setting) < 0 && setting.id == 0) {
        return -1;
    }
    char volume[KEST_SERVICE_TEXT_SIZE] = {};
    // A service that is already linked stays on its volume. Otherwise a new one is decided, and an
    // answer other than 1 means there is none to use.
    if (setting.linked == 1) {
        snprintf(volume, sizeof volume, "%s", setting.volume);
    } else if (KESTServiceNewVolumeDecide(nullptr, &setting, volume, sizeof volume) != 1) {
        return -1;
    }
    if (KESTServiceSet(id, volume) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to set service share %s: volume = %s", szName, volume);
        return -1;
    }
    return 0;
}
