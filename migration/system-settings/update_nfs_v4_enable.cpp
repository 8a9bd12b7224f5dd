/*
 * Sets "nfsv4_enable" to "yes" in the NFS settings file when that file exists and reading the key
 * returns 0; any other read result leaves the file alone. A failed write is logged, and the result
 * is still 0.
 */
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {
constexpr const char *kNfsConf = "/etc/nfs/kest_nfs_conf";
}  // namespace

int UpdateNfsV4Enable(void)
{
    char value[4] = "";
    if (QLIBCFileExist(kNfsConf) != 1 ||
        QLIBCFileGetKeyValue(kNfsConf, "nfsv4_enable", value, sizeof value, 0) != 0) {
        return 0;
    }
    if (QLIBCFileSetKeyValue(kNfsConf, "nfsv4_enable", "yes", nullptr) < 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d QLIBCFileSetKeyValue fail szFile=[%s], szKey=[%s], kesterr=[0x%04X]",
                      kNfsConf, "nfsv4_enable", QLIBCErrGet());
    }
    return 0;
}
