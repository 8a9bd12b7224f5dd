#ifndef KEST_MIGRATION_MIGRATION_TABLES_H
#define KEST_MIGRATION_MIGRATION_TABLES_H

#include "migration_config_update.h"
#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Walked after an upgrade (event "all") and at boot by "updater -c".
extern const CONFIG_UPDATE_ENTRY gMigrationTable1[];
// Walked at boot by "updater -c", after table 1.
extern const CONFIG_UPDATE_ENTRY gMigrationTable2[];

QLIB_END_DECLS

#endif
