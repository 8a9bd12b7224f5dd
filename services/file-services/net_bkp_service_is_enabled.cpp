/*
 * Gives 1 only for a definite yes; an error from the locked read counts as 0.
 */
#include "kest_ftp.h"
#include "settings-files/settings_read.h"

int KESTNetBkpServiceIsEnabled(void)
{
    return kest::services::SettingIsYesLocked("runnetbkp", 3, 20) == 1 ? 1 : 0;
}
