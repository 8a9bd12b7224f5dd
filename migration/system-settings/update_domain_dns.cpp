#include "kest_net_dns.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"

int UpdateDomainDNS(void)
{
    char server[32] = "";
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, "domain_dns", server, sizeof server, 0) <= 0) {
        return 0;
    }
    if (QLIBNetDNSSet(server) != 0) {
        // The key stays for a later walk: the server is not in force yet.
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set DNS server [%s]" QLIB_ERR_FMT, server,
                      QLIB_ERR_ARGS);
        return -1;
    }
    (void)QLIBCFileRemoveKey(QLIB_INFO_CONF, "domain_dns");
    return 0;
}
