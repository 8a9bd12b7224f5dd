#include "migration_tables.h"

const CONFIG_UPDATE_ENTRY gMigrationTable1[] = {
    {0, nullptr, CONFIG_UPDATE_ALL},
};
