#include <cstdio>
#include <cstdlib>

#include "migration_steps.h"
#include "qlib_str.h"
#include "qlib_szlist.h"
#include "wini_adv_conf.h"

namespace {

struct Names {
    PQLIBSZLIST list = QLIBCSzListAlloc(1024);
    char *joined = static_cast<char *>(calloc(100, 1));
    int joinedSize = 100;
    ~Names()
    {
        QLIBCSzListFree(list);
        free(joined);
    }
};

}  // namespace

int MigrateCheckSmbRegisterNic(void)
{
    Names names;
    if (names.list == nullptr || names.joined == nullptr) {
        return -1;
    }
    WINI_ADV_CONF conf;
    if (WINIGetAdvConf(&conf) < 0) {
        return -1;
    }
    if (conf.szRegisterNic[0] == '\0') {
        return 0;
    }
    if (QLIBCStrSep(conf.szRegisterNic, ",", &names.list) < 0) {
        return -1;
    }
    const int before = QLIBCSzListCount(names.list);
    const int after = WINICheckNic(&names.list);
    if (after < 0) {
        return -1;
    }
    if (after == before) {
        return 0;
    }
    if (after == 0) {
        conf.szRegisterNic[0] = '\0';
    } else {
        if (QLIBCSzListJoin(names.list, ",", &names.joined, &names.joinedSize) < 0) {
            return -1;
        }
        snprintf(conf.szRegisterNic, sizeof conf.szRegisterNic, "%s", names.joined);
    }
    return WINISetAdvConf(conf, WINI_ADV_CONF_ADVANCED) < 0 ? -1 : 0;
}
