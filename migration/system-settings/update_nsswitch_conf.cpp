/*
 * Sets the name service order for the directory in use: LDAP when "ldapbinded" is "yes", otherwise
 * winbind when "domainjoined" is. With both set only LDAP is handled; with neither, nothing is
 * changed and the result is 0.
 */
#include "kest_nss.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"

int UpdateNsswitchConf(void)
{
    if (QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "ldapbinded", "yes", 0) == 1) {
        if (KESTLDAPNssOrderSet(1) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set ldap to [%s]", KEST_NSS_CONF);
            return -1;
        }
        return 0;
    }
    if (QLIBCFileCheckKeyValue(QLIB_INFO_CONF, "domainjoined", "yes", 0) == 1) {
        if (WININssOrderSet(1) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to set winbind to [%s]", KEST_NSS_CONF);
            return -1;
        }
    }
    return 0;
}
