#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_fs_kind.h"
#include "ea_index_notify.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

using namespace kest::shares;

// The type of the volume that holds the path's folder.
int FolderFSType(const char *szPath)
{
    std::string path(szPath);
    std::string folder = ea::FolderOf(path);
    struct stat st;
    if (folder.empty()) {
        if (lstat(szPath, &st) == 0) {
            folder = path;
        } else {
            char cwd[KEST_EA_PATH_MAX];
            if (getcwd(cwd, sizeof cwd) == nullptr) {
                QLIB_LOG(LOG_ERR, "%s:%d Fail to getcwd. %m");
                return -1;
            }
            folder = cwd;
        }
    }
    int type = KESTGetFSType(folder.c_str(), 1);
    if (type < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
    return type;
}

// The sidecar and with it the per-file folder.
int RemoveSidecar(const char *szPath)
{
    char sidecar[KEST_EA_PATH_MAX];
    if (EAADPath(szPath, sidecar, sizeof sidecar) != 0) {
        // A name too long for a sidecar cannot have one.
        return QLIBCErrGet() == QLIB_ERR_PATH_TOO_LONG ? 0 : -1;
    }
    if (unlink(sidecar) != 0 && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    EARemoveByType(KEST_EA_TYPE_DIR, szPath);
    return 0;
}

}  // namespace

int KESTEARemove(const char *szPath, int fsType, const KEST_EA_INDEX_SELECTOR *pSelector)
{
    if (szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (fsType == -1 && (fsType = FolderFSType(szPath)) < 0) {
        return -1;
    }
    int rc = 0;
    if (ea::KeepsSidecars(fsType)) {
        rc = RemoveSidecar(szPath);
    } else if (fsType != KEST_FS_HFSPLUS) {
        int perFile = EARemoveByType(KEST_EA_TYPE_DIR, szPath);
        int streams = EARemoveByType(KEST_EA_TYPE_STREAM, szPath);
        rc = perFile == 0 && streams == 0 ? 0 : -1;
    }
    // On HFS+ the attributes went with the file.
    FileIndexNotify(pSelector, szPath, nullptr, KEST_FINDEX_OP_REMOVED);
    MediaIndexNotify(pSelector, szPath, nullptr, KEST_INDEX_OP_DEL_DIR);
    if (!ea::KeepsSidecars(fsType) && fsType != KEST_FS_HFSPLUS) {
        EASetArchiveBit(szPath);
    }
    return rc;
}
