/*
 * Deletes what a service stores its data in, as chosen by share_type. A share is looked up by the
 * setting's share_path, deleted by its name, and the file services are reloaded. A folder is
 * deleted only after IsOwnFolder has matched the setting's link target against the path the
 * service would have on a mounted volume. The tree behind the link is what goes; the link itself
 * is not touched here.
 */
#include <string>

#include "kest_net_service.h"
#include "kest_service_share.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_volume_list.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mresult.h"
#include "tree_path.h"
#include "service_table.h"

namespace {

int RemoveShare(const KEST_SERVICE_SETTING &setting)
{
    KESTSHARE *share = nullptr;
    int got = KESTShareGet(setting.share_path, &share);
    // Copied out before the share is freed, because the delete call and its log line still need
    // the name.
    std::string name = got == 0 ? share->szName : "";
    KESTShareFree(share);
    if (got != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X]KESTShareGetCaseLess , ShareName=%s", QLIBCErrGet(),
                 setting.share_path);
        QLIB_ERR_SET(QLIB_ERR_SHARE_NOT_FOUND);
        return -1;
    }
    QLIBMRESULT *result = QLIBCMResultAlloc();
    const char *names[] = {name.c_str()};
    // Without a result object the delete is not tried and counts as failed, so the error path
    // below covers both cases.
    int deleted = result != nullptr ? KESTShareDelete(names, 1, 1, &result) : -1;
    QLIBCMResultFree(result);
    if (deleted != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d [%X] Failed to remove share %s", QLIBCErrGet(), name.c_str());
        return -1;
    }
    KESTServiceFileServiceReload();
    return 0;
}

// The service's own folder on a mounted volume: "<volume>/@<name>" or
// "<volume>/@database/<name>". A link pointed anywhere else (a volume, a
// share) is never the service's to delete.
bool IsOwnFolder(const KEST_SERVICE_SETTING &setting)
{
    // For a database service "mysql", the target "/volume1/@database/mysql" yields the volume
    // "/volume1" and the own part "/@database/mysql", which join to the same text. The comparison
    // is of whole strings, so "/volume1/@database/mysql/" is refused even though TargetVolume
    // drops the end slash.
    std::string target = setting.link_target;
    std::string volume = kest::services::TargetVolume(target);
    std::string own = setting.share_type == KEST_SERVICE_DATABASE_FOLDER
                          ? "/@database/" + std::string(setting.name)
                          : "/@" + std::string(setting.name);
    if (volume.empty() || target != volume + own) {
        return false;
    }
    // The text match alone would accept a folder at any depth. The volume derived from the target
    // must also be the path of a mounted volume, so "/volume1/sub/@download" fails when the mount
    // is "/volume1".
    KESTVOLINFOLIST node = {};
    return KESTMountVolInfoGet(target.c_str(), &node) == 0 && node.mounted == 1 &&
           volume == node.szPath;
}

// Returns 0 also when nothing is deleted: the target is not in folder state 1, or it is not the
// service's own. Only a failed removal gives -1.
int RemoveFolder(const KEST_SERVICE_SETTING &setting)
{
    if (KESTShareCheckFolderState(setting.link_target) != 1) {
        return 0;
    }
    if (!IsOwnFolder(setting)) {
        QLIB_LOG(LOG_ERR, "%s:%d The link of %s points at [%s], not at its own folder: kept",
                 setting.name, setting.link_target);
        return 0;
    }
    // Walked from its folder's descriptor, nothing followed below it.
    if (!kest::core::RemoveTreeAt(setting.link_target)) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rmdir : %s", setting.link_target);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTServiceShareRemove(const KEST_SERVICE_SETTING *pSetting)
{
    if (pSetting == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (pSetting->share_type) {
    case KEST_SERVICE_SHARE:
        return RemoveShare(*pSetting);
    case KEST_SERVICE_FOLDER:
    case KEST_SERVICE_DATABASE_FOLDER:
        return RemoveFolder(*pSetting);
    default:
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
}
