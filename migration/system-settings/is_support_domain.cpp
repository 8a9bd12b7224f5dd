#include "migration_files.h"
#include "migration_steps.h"
#include "qlib_file.h"

int IsSupportDomain(void)
{
    return QLIBCFileCheckKeyValue(kest::migration::kModelDefaults, "supportdomain", "yes", 0) == 1 ? 1 : 0;
}
