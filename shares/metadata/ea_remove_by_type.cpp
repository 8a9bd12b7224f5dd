#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_keep_stream.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace kest::shares {
bool eaKeepStream = false;
}

namespace {

// Every file of the per-file folder, then the folder.
int RemovePerFileFolder(const char *folder)
{
    DIR *dir = opendir(folder);
    if (dir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    while (const char *name = EAReadDirName(dir)) {
        std::string file = std::string(folder) + "/" + name;
        if (unlink(file.c_str()) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to remove %s. %m", file.c_str());
            closedir(dir);
            return -1;
        }
    }
    closedir(dir);
    if (rmdir(folder) != 0) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        return -1;
    }
    return 0;
}

int RemoveStreamFiles(const char *szPath)
{
    char file[KEST_EA_PATH_MAX];
    for (const char *stream : {KEST_EA_RESOURCE, KEST_EA_STREAM}) {
        if (stream == std::string(KEST_EA_STREAM) && kest::shares::eaKeepStream) {
            continue;
        }
        if (EAPath(KEST_EA_TYPE_STREAM, szPath, stream, file, sizeof file) != 0 ||
            (unlink(file) != 0 && errno != ENOENT && errno != ENOTDIR)) {
            QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
            return -1;
        }
    }
    return 0;
}

}  // namespace

int EARemoveByType(int type, const char *szPath)
{
    char folder[KEST_EA_PATH_MAX];
    if (EADirPath(type, szPath, folder, sizeof folder) != 0) {
        return -1;
    }
    struct stat st;
    if (lstat(folder, &st) != 0) {
        return 0;
    }
    int rc = type == KEST_EA_TYPE_DIR ? RemovePerFileFolder(folder) : RemoveStreamFiles(szPath);
    if (rc == 0) {
        EARemoveEADirIfEmpty(folder);
    }
    return rc;
}
