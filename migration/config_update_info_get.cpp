/*
 * Turns a version file and an event name into the build, small fix number and event code that
 * describe the configuration before the upgrade. The event name is resolved first, so an unknown
 * one fails before the file is read. The result is written only after the checks have passed, so a
 * return of -1 leaves the caller's struct untouched.
 */
#include <cstdlib>
#include <cstring>

#include "config_log.h"
#include "migration_config_update.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"

namespace {

struct EventName {
    const char *name;
    CONFIG_UPDATE_EVENT event;
};

// Looked up in this order; names compare exactly.
const EventName kEvents[] = {
    {"before_service_start", CONFIG_UPDATE_BEFORE_SERVICE_START},
    {"before_network_start", CONFIG_UPDATE_BEFORE_NETWORK_START},
    {"before_space_assemble", CONFIG_UPDATE_BEFORE_SPACE_ASSEMBLE},
    {"before_scemd_start", CONFIG_UPDATE_BEFORE_SCEMD_START},
    {"all", CONFIG_UPDATE_ALL},
};

}  // namespace

int ConfigUpdateInfoGet(const char *szVersionFile, const char *szEvent, CONFIG_UPDATE_INFO *pInfo)
{
    // An empty version file is what the command line holds when -p was not given.
    if (!szVersionFile || !*szVersionFile || !szEvent || !pInfo) {
        CONFIG_LOG("%s:%d bad parameters");
        return -1;
    }
    const EventName *found = nullptr;
    for (const EventName &known : kEvents) {
        if (strcmp(szEvent, known.name) == 0) {
            found = &known;
            break;
        }
    }
    if (!found) {
        CONFIG_LOG("%s:%d bad parameters: %s", szEvent);
        return -1;
    }

    char szBuild[64] = "";
    if (QLIBCFileGetKeyValue(szVersionFile, "buildnumber", szBuild, sizeof(szBuild), 0) <= 0) {
        CONFIG_LOG("%s:%d failed to get buildnumber from %s", szVersionFile);
        return -1;
    }
    // strtol stops at the first character that is not a digit, so "25556-2" gives 25556 and "abc"
    // gives 0. Zero is refused because ConfigUpdateRun would take it as older than every versioned
    // row.
    uint32_t build = static_cast<uint32_t>(strtol(szBuild, nullptr, 10));
    if (build == 0) {
        CONFIG_LOG("%s:%d bad original version number: %s, event: %s", szBuild, szEvent);
        return -1;
    }
    char szSmallFix[64] = "";
    // A missing small fix number is no error: -1 stays and differs from a recorded 0.
    int smallFix = -1;
    if (QLIBCFileGetKeyValue(szVersionFile, "smallfixnumber", szSmallFix, sizeof(szSmallFix), 0) >
        0) {
        smallFix = static_cast<int>(strtol(szSmallFix, nullptr, 10));
    }

    pInfo->vxmversion = build;
    pInfo->smallfixnumber = smallFix;
    pInfo->event = found->event;
    CONFIG_LOG("%s:%d Original info before upgrade, vxmversion: %d, smallfixnumber: %d, event: %s",
               static_cast<int>(build), smallFix, szEvent);
    return 0;
}
