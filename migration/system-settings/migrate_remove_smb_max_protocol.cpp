/*
 * Strips max protocol from the default and current smb.conf, trying both even if the first fails.
 */
#include "migration_steps.h"

int MigrateRemoveSmbMaxProtocol(void)
{
    int defaults = SmbConfRemoveMaxProtocol("/usr/kest/etc.defaults/smb.conf");
    int current = SmbConfRemoveMaxProtocol("/usr/kest/etc/smb.conf");
    return defaults < 0 || current < 0 ? -1 : 0;
}
