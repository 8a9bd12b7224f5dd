/*
 * Renames the section [DNSPod.com] to [DNSPod.cn] in the DDNS settings file and points its
 * "provider" key at the new name. The old section is read into a hash, changed there, added under
 * the new name, and then removed. A section found under the new name, or none under the old,
 * leaves the file as it is; the result is 0 whatever happens.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_szhash.h"
#include "settings_files.h"

namespace {

using kest::migration::kDdnsConf;
// The provider's domain names before and after it renamed its service; the
// new one is also what the section's "provider" key names.
constexpr const char *kOldName = "DNSPod.com";
constexpr const char *kNewName = "DNSPod.cn";

}  // namespace

int UpdateDDNSConfDNSPod(void)
{
    QLIBSZHASH *renamed = QLIBCSzHashAlloc(1024);
    QLIBSZHASH *old = QLIBCSzHashAlloc(1024);
    if (renamed == nullptr || old == nullptr) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Out of memory");
    } else if (QLIBCFileGetSection(kDdnsConf, kNewName, &renamed) <= 0 &&
               QLIBCFileGetSection(kDdnsConf, kOldName, &old) > 0) {
        if (QLIBCSzHashSetValue(&old, "provider", kNewName) < 0) {
            QLIBCLog(LOG_ERR, "[%s (%s:%d)] Failed to set hash for name %s\n",
                     "UpdateDDNSConfDNSPod", MIGRATION_LOG_SOURCE, __LINE__, "provider");
        } else if (QLIBCFileAddSection(kDdnsConf, kNewName, old, "\t%s=%s\n") != 1) {
            MIGRATION_LOG(LOG_INFO, "%s:%d Move DDNS section [%s] to [%s] failed", kOldName,
                          kNewName);
        } else {
            // Removed only after the add returned 1, so a failed add leaves the settings under
            // their old name.
            QLIBCFileRemoveSection(kDdnsConf, kOldName);
            MIGRATION_LOG(LOG_INFO, "%s:%d Move DDNS section [%s] to [%s] done", kOldName,
                          kNewName);
        }
    }
    QLIBCSzHashFree(renamed);
    QLIBCSzHashFree(old);
    return 0;
}
