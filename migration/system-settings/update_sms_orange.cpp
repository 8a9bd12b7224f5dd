/*
 * Drops a withdrawn SMS gateway from the SMS settings. Its own section is removed first, whichever
 * gateway is in use; the general section is rewritten only if its server value still names that
 * gateway. The first failing call is logged and ends the step with -1, so values written before it
 * stay.
 */
#include <cstring>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "settings_files.h"

namespace {

using kest::migration::kSmsConf;
constexpr const char *kSection = "kestsms";
// The gateway no longer offered, and what replaces it.
constexpr const char *kWithdrawn = "Orange";

struct Value {
    const char *key;
    const char *value;
};

constexpr Value kReplacement[] = {
    {"sms_enable", "no"},
    {"server", "clickatell"},
    {"user", ""},
    {"passwd", ""},
};

}  // namespace

int UpdateSmsOrange(void)
{
    if (QLIBCFileRemoveSection(kSmsConf, kWithdrawn) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove section [%s] from %s" QLIB_ERR_FMT,
                      kWithdrawn, kSmsConf, QLIB_ERR_ARGS);
        return -1;
    }
    char server[64] = "";
    if (QLIBCFileGetSectionValue(kSmsConf, kSection, "server", server, sizeof server) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get section value [%s] from %s in %s" QLIB_ERR_FMT,
                      "server", kSection, kSmsConf, QLIB_ERR_ARGS);
        return -1;
    }
    // The comparison is exact and case-sensitive; with another gateway selected, the general
    // section is left as it is.
    if (strcmp(server, kWithdrawn) != 0) {
        return 0;
    }
    for (const Value &value : kReplacement) {
        // The format puts each value in quotes after a tab, so the second row is stored as
        // server="clickatell".
        if (QLIBCFileSetSectionValue(kSmsConf, kSection, value.key, value.value, "\t%s=\"%s\"\n") <
            0) {
            MIGRATION_LOG(LOG_ERR,
                          "%s:%d Failed to set section value [%s] from %s in %s" QLIB_ERR_FMT,
                          value.key, kSection, kSmsConf, QLIB_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}
