/*
 * Puts a service on a volume: it works out the storage folder there, creates it if missing, moves
 * the data over from another volume and then sets the link. The first step that fails ends the
 * call with -1, and what earlier steps did stays done. For a service already linked on the same
 * volume, only missing storage is made.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "kest_service_share.h"
#include "kest_share.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// Where the service's storage goes on the volume; *pMissing when it is not
// there yet and has to be made.
bool TargetFolder(const KEST_SERVICE_SETTING &setting, const char *volume, std::string *target,
                  bool *pMissing)
{
    switch (setting.share_type) {
    case KEST_SERVICE_SHARE: {
        KESTSHARE *share = nullptr;
        // When the share exists its own name from the share database forms the path, copied into
        // target before the share is freed; otherwise the service's name does.
        bool exists = KESTShareGet(setting.name, &share) == 0;
        *target = kest::base::PathJoin(volume, exists ? share->szName : setting.name);
        KESTShareFree(share);
        // A share that could not be looked up is not known to be missing.
        if (!exists && QLIBCErrGet() != QLIB_ERR_SHARE_NOT_FOUND) {
            QLIB_LOG(LOG_ERR, "%s:%d share [%s] cannot be read, kesterr=0x%04X", setting.name,
                     QLIBCErrGet());
            return false;
        }
        *pMissing = !exists;
        return true;
    }
    // The two folder types differ only in place: a service "web" lies in "@database/web" as a
    // database folder and in "@web" as a plain one. For both, the folder's state on disk decides
    // whether it is missing, not the share database.
    case KEST_SERVICE_DATABASE_FOLDER:
        *target = kest::base::PathJoin(volume, std::string("@database/") + setting.name);
        break;
    case KEST_SERVICE_FOLDER:
        *target = kest::base::PathJoin(volume, std::string("@") + setting.name);
        break;
    default:
        QLIB_LOG(LOG_ERR, "%s:%d Error share type for service = %d", setting.id);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    *pMissing = KESTShareCheckFolderState(target->c_str()) != 1;
    return true;
}

}  // namespace

int KESTServiceSet(int id, const char *szVolume)
{
    if (szVolume == nullptr || szVolume[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    KEST_SERVICE_SETTING setting = {};
    if (KESTServiceSettingGet(id, &setting) < 0 && setting.id == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X] Failed to Get info of service id = %d: VolPath = %s",
                 QLIBCErrGet(), id, szVolume);
        return -1;
    }
    // Linked on "/volume1" and asked for "/volume2", the service gets both a move and a new link;
    // asked for "/volume1" again, neither. A service that is not linked gets a link but no move,
    // as there is no known place to move from. The texts are compared as they are, so "/volume1/"
    // would count as another volume.
    bool otherVolume = strcmp(setting.volume, szVolume) != 0;
    bool moveData = setting.linked == 1 && otherVolume;
    bool setLink = setting.linked != 1 || otherVolume;

    std::string target;
    bool missing = false;
    if (!TargetFolder(setting, szVolume, &target, &missing)) {
        return -1;
    }
    // Only what is not there is made: an existing share or folder is kept.
    if (missing && KESTServiceShareCreate(&setting, target.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X] Failed to KESTServiceVolumeSet : VolPath = %s , szVol=%s",
                 QLIBCErrGet(), target.c_str(), setting.name);
        return -1;
    }
    // Runs after the target was made and still passes the setting read at the start, whose volume
    // is the old one.
    if (moveData && KESTServiceVolumeChange(&setting, szVolume) != 0) {
        return -1;
    }
    // Comes last, so this function does not point the link at the new place while creating the
    // storage or moving the data can still fail.
    if (setLink && KESTServiceLinkSet(id, target.c_str()) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X] Failed to Set link for sharename = %s", QLIBCErrGet(),
                 setting.name);
        return -1;
    }
    return 0;
}
