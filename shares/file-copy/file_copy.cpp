/*
 * Copies one regular file under a zero umask, restored right after, then runs the follow-up steps
 * the options ask for, provided the copy succeeded and reported its path.
 */
#include <string>
#include <sys/stat.h>

#include "acl_tool.h"
#include "file_copy_steps.h"
#include "kest_file_copy.h"
#include "qlib_log.h"

int KESTFileCopy(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption)
{
    using namespace kest::shares;
    mode_t saved = umask(0);
    std::string done;
    int rc = copy::FileCopyRegularTo(szSrc, szDst, pOption, -1, 1, &done);
    umask(saved);
    if (rc != 0 || done.empty() || pOption == nullptr) {
        return rc;
    }
    if (pOption->clearArchiveBit) {
        KESTBackupCleanFileArchiveBit(szSrc);
    }
    // A failure here is only logged: the caller still gets 0.
    if (pOption->enforceInherit && !AclToolRun("-enforce-inherit", done.c_str())) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enforce ACL inheritance into [%s]", done.c_str());
    }
    return rc;
}
