/*
 * Does nothing and reports success, so its table row has no effect.
 */
#include "migration_steps.h"

int MigrateNone(void)
{
    return 0;
}
