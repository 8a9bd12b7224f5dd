/*
 * Passes the comma-separated names in szRegisterNic through WINICheckNic and stores the list again
 * only if its count changed. If "eth0,eth1,eth2" loses eth1, "eth0,eth2" is written back.
 */
#include <cstdio>
#include <cstdlib>

#include "migration_steps.h"
#include "owned_ptr.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "sz_owners.h"
#include "wini_adv_conf.h"

int MigrateCheckSmbRegisterNic(void)
{
    kest::core::SzListPtr list(QLIBCSzListAlloc(1024));
    kest::base::MallocPtr<char> joined(static_cast<char *>(calloc(100, 1)));
    int joinedSize = 100;
    // Tested after both allocations; the owners release whichever one succeeded.
    if (list == nullptr || joined == nullptr) {
        return -1;
    }
    WINI_ADV_CONF conf;
    if (WINIGetAdvConf(&conf) < 0) {
        return -1;
    }
    if (conf.szRegisterNic[0] == '\0') {
        return 0;
    }
    if (QLIBCStrSep(conf.szRegisterNic, ",", kest::base::Out(list)) < 0) {
        return -1;
    }
    const int before = QLIBCSzListCount(list.get());
    const int after = WINICheckNic(kest::base::Out(list));
    if (after < 0) {
        return -1;
    }
    // An equal count is taken as an unchanged list, which avoids rewriting the settings on every
    // run.
    if (after == before) {
        return 0;
    }
    // With no names left the field is emptied directly, without a join.
    if (after == 0) {
        conf.szRegisterNic[0] = '\0';
    } else {
        if (QLIBCSzListJoin(list.get(), ",", kest::base::Out(joined), &joinedSize) < 0) {
            return -1;
        }
        snprintf(conf.szRegisterNic, sizeof conf.szRegisterNic, "%s", joined.get());
    }
    return WINISetAdvConf(conf, WINI_ADV_CONF_ADVANCED) < 0 ? -1 : 0;
}
