/*
 * Sets "enable_heartbeat" to "yes" in the [Kestrava] section of the DDNS settings, provided that
 * section is found, so no section is created for a box without one. The result is 0 even when the
 * write fails.
 */
#include <cstring>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "settings_files.h"

namespace {
using kest::migration::kDdnsConf;
// The appliance maker's own dynamic-DNS service.
constexpr const char *kOwnProvider = "Kestrava";
}  // namespace

int UpdateDDNSHeartbeat(void)
{
    QLIBSZHASH *provider = QLIBCSzHashAlloc(1024);
    if (provider == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory");
        return 0;
    }
    if (QLIBCFileGetSection(kDdnsConf, kOwnProvider, &provider) > 0) {
        const char *heartbeat = QLIBCSzHashGetValue(provider, "enable_heartbeat");
        // A missing key counts like a value other than "yes"; the file is not rewritten when
        // nothing would change.
        if (heartbeat == nullptr || strcmp(heartbeat, "yes") != 0) {
            (void)QLIBCFileSetSectionValue(kDdnsConf, kOwnProvider, "enable_heartbeat", "yes",
                                           "\t%s=%s\n");
        }
    }
    QLIBCSzHashFree(provider);
    return 0;
}
