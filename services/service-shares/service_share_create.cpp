/*
 * Gives a service the place it keeps its data in: a registered share for share-type services, a
 * plain directory for the two folder types. KESTServiceShareCreate checks its arguments and picks
 * the branch by share_type. The share branch describes the share in a KESTSHARE, stores it and
 * then has the file services reload; the folder branches only make the path. Both branches answer
 * 0 for success and -1 for failure.
 */
#include "kest_fs.h"
#include "kest_net_service.h"
#include "kest_service_share.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

constexpr uid_t kOwner = 1024;
constexpr gid_t kGroup = 100;

// The service's share as the system creates it; camera recordings are
// read-only for users.
int CreateShare(const KEST_SERVICE_SETTING &setting, const char *path)
{
    // This one flag drives three fields that must agree. For the watchpost service "admin" goes on
    // the read list with RO access; for the others it goes on the write list with RW access.
    bool readOnly = setting.id == KEST_SERVICE_ID_WATCHPOST;
    KESTSHARE wanted = {};
    wanted.szName = const_cast<char *>(setting.name);
    wanted.szComment = const_cast<char *>("System default shared folder");
    wanted.szPath = const_cast<char *>(path);
    wanted.szInvalidUsers = const_cast<char *>("");
    wanted.szWriteList = const_cast<char *>(readOnly ? "" : "admin");
    wanted.szReadList = const_cast<char *>(readOnly ? "admin" : "");
    wanted.accessType = readOnly ? KEST_SHARE_ACCESS_RO : KEST_SHARE_ACCESS_RW;
    wanted.browseable = 1;
    wanted.ftpRestrict = 0;
    wanted.flags = KESTShareNameFlagsGet(setting.name);
    KESTSHARE *share = KESTShareAlloc(&wanted);
    if (share == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X] failed to Set share", QLIBCErrGet());
        return -1;
    }
    int set = KESTShareSet(nullptr, share, nullptr);
    // Freed here, before the result is judged, so that neither return below has to do it.
    KESTShareFree(share);
    // One that exists already is the service's all the same.
    if (set != 0 && QLIBCErrGet() != QLIB_ERR_SHARE_DB_SET) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X] failed to Set share", QLIBCErrGet());
        return -1;
    }
    KESTServiceFileServiceReload();
    return 0;
}

}  // namespace

int KESTServiceShareCreate(const KEST_SERVICE_SETTING *pSetting, const char *szPath)
{
    if (pSetting == nullptr || szPath == nullptr || szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (pSetting->share_type) {
    case KEST_SERVICE_SHARE:
        return CreateShare(*pSetting, szPath);
    case KEST_SERVICE_FOLDER:
    case KEST_SERVICE_DATABASE_FOLDER:
        // The two folder types need no different handling here, since the caller's path already
        // holds any "@database" level.
        if (KESTFSMkdirP(szPath, nullptr, 0, kOwner, kGroup, 0755) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to prepare path [%s] " QLIB_ERR_FMT, szPath,
                     QLIB_ERR_ARGS);
            return -1;
        }
        return 0;
    default:
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
}
