/*
 * Reduces the model defaults' supportdomain check to 1 or 0, anything but 1 becoming 0.
 */
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

int IsSupportDomain(void)
{
    return QLIBCFileCheckKeyValue(QLIB_INFO_DEFAULTS_CONF, "supportdomain", "yes", 0) == 1 ? 1 : 0;
}
