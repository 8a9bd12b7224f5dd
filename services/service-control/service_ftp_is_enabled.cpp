/*
 * Answers 1 for a runftpd of yes, and 0 for every other result.
 */
#include "kest_service_action.h"
#include "settings-files/settings_read.h"

int KESTServiceFTPIsEnabled(void)
{
    return kest::services::SettingIsYesLocked("runftpd", 10, 20) == 1 ? 1 : 0;
}
