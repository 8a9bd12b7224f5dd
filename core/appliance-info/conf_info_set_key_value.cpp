#include "errors/err_keeper.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_lock.h"

int QLIBCINFOSetKeyValue(const char *szKey, const char *szValue)
{
    if (szKey == nullptr || szValue == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // lock_kestinfo, exclusive, up to 5 seconds.
    if (QLIBCFileLock(0x800 | QLIB_LOCK_EXCLUSIVE, 5) < 0) {
        return -1;
    }
    if (QLIBCFileSetKeyValue("/etc/kestinfo.conf", szKey, szValue, "%s=\"%s\"\n") == 1) {
        return QLIBCFileUnlock(0x800) == 0 ? 0 : -1;
    }
    // The set's code tells why; a failing unlock must not hide it.
    kest::core::ErrKeeper keeper;
    QLIBCFileUnlock(0x800);
    return -1;
}
