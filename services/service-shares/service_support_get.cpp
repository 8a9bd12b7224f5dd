/*
 * Tells whether the model supports a service, by reading the row's support keys from the defaults
 * file until one says yes.
 */
#include <string>

#include "qlib_info.h"
#include "service_table.h"
#include "settings-files/settings_read.h"

int KESTServiceSupportGet(int id)
{
    const kest::services::ServiceRow *row = kest::services::ServiceRowGet(id);
    if (row == nullptr) {
        return 0;
    }
    // The array has three slots and a row may fill fewer: photo names two keys, so its third is
    // null and is skipped.
    for (const char *key : row->supportKeys) {
        std::string value;
        // The model's switches hold "yes" or "no": more is never read.
        if (key != nullptr &&
            kest::services::SettingRead(QLIB_INFO_DEFAULTS_CONF, key, 8, &value) > 0 &&
            kest::services::IsYes(value)) {
            return 1;
        }
    }
    return 0;
}
