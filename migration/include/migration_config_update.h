#ifndef KEST_MIGRATION_MIGRATION_CONFIG_UPDATE_H
#define KEST_MIGRATION_MIGRATION_CONFIG_UPDATE_H

#include <stdint.h>

#include "qlib_defs.h"

// The boot events at which migration steps run; ALL stands for every event.
typedef uint32_t CONFIG_UPDATE_EVENT;
enum {
    CONFIG_UPDATE_BEFORE_NETWORK_START = 1,
    CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE = 2,
    CONFIG_UPDATE_BEFORE_SCEMD_START = 3,
    CONFIG_UPDATE_BEFORE_SERVICE_START = 4,
    CONFIG_UPDATE_ALL = 5,
};

// The version the configuration comes from.
typedef struct {
    uint32_t vxmversion;  // previous build number, never 0
    int smallfixnumber;   // -1 when the version file has none
    CONFIG_UPDATE_EVENT event;
} CONFIG_UPDATE_INFO;

// One row of a migration table. build 0 runs at its event on every walk;
// otherwise build is the last previous build that still needs the step. A
// table ends at the first row without a step.
typedef struct {
    uint32_t build;
    int (*function)(void);  // negative on failure
    CONFIG_UPDATE_EVENT event;
} CONFIG_UPDATE_ENTRY;

QLIB_BEGIN_DECLS

int ConfigUpdateInfoGet(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo);
// 0 when every step that ran succeeded (or none ran), -1 when any failed.
int ConfigUpdateRun(uint32_t build, CONFIG_UPDATE_EVENT event, const CONFIG_UPDATE_ENTRY *pTable);

QLIB_END_DECLS

#endif
