/*
 * Points a service's link at a new target, after making sure that the folder for such links
 * exists. The old link goes before the new one is made, so a failure in between leaves the service
 * without a link.
 */
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_service_share.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

// "/var/services" as a folder, whatever was in its place.
bool ServicesFolderReady()
{
    // lstat does not follow links, so a symbolic link to a folder does not pass as the folder and
    // gets replaced.
    struct stat st;
    if (lstat(KEST_SERVICES_DIR, &st) == 0 && S_ISDIR(st.st_mode)) {
        return true;
    }
    QLIBCProcExec("/bin/rm", "-rf", KEST_SERVICES_DIR, nullptr, nullptr);
    // With the mask at 0 the folder gets the full 0777. The mask belongs to the whole process, so
    // it is put back at once.
    mode_t mask = umask(0);
    int made = mkdir(KEST_SERVICES_DIR, 0777);
    int savedErrno = errno;
    umask(mask);
    if (made != 0) {
        QLIB_ERR_SET(savedErrno == ENOSPC ? QLIB_ERR_NO_SPACE : QLIB_ERR_MKDIR_FAILED);
        // The calls since mkdir may have changed errno, so its value is restored for the log.
        errno = savedErrno;
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)Failed to mkdir : %s", KEST_SERVICES_DIR);
        return false;
    }
    return true;
}

}  // namespace

int KESTServiceLinkSet(int id, const char *szTarget)
{
    if (szTarget == nullptr || szTarget[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // An unreadable old link is replaced all the same: only an unknown id fails.
    KEST_SERVICE_SETTING setting = {};
    if (KESTServiceSettingGet(id, &setting) < 0 && setting.id == 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", QLIBCErrGet(),
                      id);
        return -1;
    }
    if (!ServicesFolderReady()) {
        return -1;
    }
    // symlink fails when the name exists. The result is ignored because a link that is not there
    // is no problem, and anything else left in place shows up as a symlink error.
    unlink(setting.link_path);
    if (symlink(szTarget, setting.link_path) != 0) {
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_GENERAL));
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d)Failed to create link of %s for share=%s", setting.link_path,
                      setting.name);
        return -1;
    }
    return 0;
}
