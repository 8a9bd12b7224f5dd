#include "err_keeper.h"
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
    if (QLIBCFileLock(QLIB_LOCK_KESTINFO | QLIB_LOCK_EXCLUSIVE, 5) < 0) {
        return -1;
    }
    if (QLIBCFileSetKeyValue(QLIB_INFO_CONF, szKey, szValue, QLIB_INFO_PAIR_FORMAT) == 1) {
        return QLIBCFileUnlock(QLIB_LOCK_KESTINFO) == 0 ? 0 : -1;
    }
    // The set's code tells why; a failing unlock must not hide it.
    kest::core::ErrKeeper keeper;
    QLIBCFileUnlock(QLIB_LOCK_KESTINFO);
    return -1;
}
