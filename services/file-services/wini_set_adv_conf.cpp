#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "qlib_err.h"
#include "qlib_file.h"
#include "wini_adv_conf.h"

namespace {

constexpr char kTemporary[] = WINI_SMBINFO_CONF ".tmp";

int Write(const WINI_ADV_CONF &conf, int mode, PQLIBSZHASH *ppHash)
{
    if (QLIBCFileGetSection(WINI_SMBINFO_CONF, "global", ppHash) < 0) {
        return -1;
    }
    if ((mode & WINI_ADV_CONF_ADVANCED) && WINISetAdvConfAdvanced(&conf, ppHash) != 0) {
        return -1;
    }
    if ((mode & WINI_ADV_CONF_BASIC) && WINISetAdvConfBasic(&conf, ppHash) != 0) {
        return -1;
    }
    // A temporary file left by an interrupted write would keep its own
    // section and the new one would not be appended.
    if (unlink(kTemporary) != 0 && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    if (QLIBCFileAddSection(kTemporary, "global", *ppHash, "    %s=%s\n") != 1) {
        unlink(kTemporary);
        return -1;
    }
    if (rename(kTemporary, WINI_SMBINFO_CONF) != 0) {
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        unlink(kTemporary);
        return -1;
    }
    return 0;
}

}  // namespace

int WINISetAdvConf(WINI_ADV_CONF conf, int mode)
{
    QLIB_ARG_CHECK(WINI_ADV_CONF_BASIC <= mode && WINI_ADV_CONF_ALL >= mode, mode, -1);
    PQLIBSZHASH hash = QLIBCSzHashAlloc(2048);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int rc = Write(conf, mode, &hash);
    QLIBCSzHashFree(hash);
    return rc;
}
