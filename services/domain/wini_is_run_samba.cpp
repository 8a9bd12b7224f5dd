/*
 * Turns the runsamba setting into 1 or 0; any answer but 1 becomes 0.
 */
#include "settings-files/settings_read.h"
#include "wini.h"

int WINIIsRunSamba(void)
{
    return kest::services::SettingIsYesLocked("runsamba", 10, 512) == 1 ? 1 : 0;
}
