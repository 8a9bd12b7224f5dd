/*
 * Hands the whole step to MigrateRemoveSmbMaxProtocol and returns its result unchanged.
 */
#include "migration_steps.h"

int UpdateRemoveSmbMaxProtocol(void)
{
    return MigrateRemoveSmbMaxProtocol();
}
