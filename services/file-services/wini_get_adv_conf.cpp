/*
 * Reads the advanced Samba options from the global section of WINI_SMBINFO_CONF into a
 * WINI_ADV_CONF. The section is loaded into a hash, from which the members are taken one by one,
 * with a default where a key is missing. If the section yields no entries, the structure stays
 * zero and the result is still 0.
 */
#include <cstring>

#include "qlib_err.h"
#include "qlib_file.h"
#include "settings-files/settings_read.h"
#include "wini_adv_conf.h"

namespace {

void CopyText(const QLIBSZHASH *hash, const char *key, char *out, size_t size)
{
    const char *value = QLIBCSzHashGetValue(hash, key);
    if (value != nullptr) {
        // strncpy adds no NUL when the value fills the space, so the last byte has to be zero
        // already; the memset in WINIGetAdvConf sees to that.
        strncpy(out, value, size - 1);
    }
}

int ExpandGroups(const QLIBSZHASH *hash)
{
    const char *value = QLIBCSzHashGetValue(hash, "winbind expand groups");
    int groups = value != nullptr ? kest::services::NumberOf(value) : 0;
    // 1 to 99 are kept; 0, 100 and a missing key give 1.
    return groups >= 1 && groups <= 99 ? groups : 1;
}

}  // namespace

int WINIGetAdvConf(WINI_ADV_CONF *pConf)
{
    QLIB_ARG_CHECK(NULL != pConf, 0, -1);
    memset(pConf, 0, sizeof *pConf);
    PQLIBSZHASH hash = QLIBCSzHashAlloc(2048);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (QLIBCFileGetSection(WINI_SMBINFO_CONF, "global", &hash) > 0) {
        pConf->followSymlinks = WINIAdvConfYesGet(hash, "follow symlinks", "yes");
        pConf->wideLinks = WINIAdvConfYesGet(hash, "wide links", "yes");
        pConf->msdfsRoot = WINIAdvConfYesGet(hash, "msdfs root", "yes");
        const char *level = QLIBCSzHashGetValue(hash, "log level");
        pConf->logLevel = level != nullptr ? kest::services::NumberOf(level) : 0;
        pConf->enableVetoFiles = WINIAdvConfYesGet(hash, "enable veto files", "yes");
        CopyText(hash, "veto files", pConf->szVetoFiles, sizeof pConf->szVetoFiles);
        pConf->serverSigning = WINIAdvConfYesGet(hash, "server signing", "yes");
        // The whole value is compared, so dirsort listed next to another module gives 0.
        pConf->dirSort = WINIAdvConfYesGet(hash, "vfs objects", "dirsort");
        pConf->enableNt4Enum = WINIAdvConfYesGet(hash, "enable nt4 enum", "yes");
        pConf->resetOnZeroVc = WINIAdvConfYesGet(hash, "reset on zero vc", "yes");
        pConf->advancedDomainOption = WINIAdvConfYesGet(hash, "advanced_domain_option", "yes");
        pConf->winbindExpandGroups = ExpandGroups(hash);
        CopyText(hash, "register nic", pConf->szRegisterNic, sizeof pConf->szRegisterNic);
    }
    QLIBCSzHashFree(hash);
    return 0;
}
