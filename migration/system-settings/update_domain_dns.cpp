#include "kest_net_dns.h"
#include "migration_files.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"

int UpdateDomainDNS(void)
{
    using kest::migration::kSystemSettings;
    char server[32] = "";
    if (QLIBCFileGetKeyValue(kSystemSettings, "domain_dns", server, sizeof server, 0) <= 0) {
        return 0;
    }
    if (QLIBNetDNSSet(server) != 0) {
        // The key stays for a later walk: the server is not in force yet.
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set DNS server [%s]" QLIB_ERR_FMT, server, QLIB_ERR_ARGS);
        return -1;
    }
    (void)QLIBCFileRemoveKey(kSystemSettings, "domain_dns");
    return 0;
}
