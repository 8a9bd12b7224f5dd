#include "qlib_log.h"
#include "qlib_proc.h"
#include "updt_mount.h"

int UPDTUmount(const char *szPath)
{
    if (!szPath) {
        QLIB_LOG(LOG_ERR, "%s:%d bad parameters");
        return -1;
    }
    // No shell: the mount point reaches umount as it is.
    char *const argv[] = {const_cast<char *>("/bin/umount"), const_cast<char *>("-f"),
                          const_cast<char *>(szPath), nullptr};
    return QLIBCProcExecv(argv[0], argv, 1);
}
