#include <cerrno>
#include <cstring>
#include <dirent.h>

#include "kest_service_share.h"
#include "qlib_err.h"

int KESTServiceFolderIsEmpty(const char *szPath)
{
    if (szPath == nullptr || szPath[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    DIR *dir = opendir(szPath);
    if (dir == nullptr) {
        QLIB_ERR_SET(errno == ENOENT || errno == ENOTDIR ? QLIB_ERR_PATH_MISSING
                                                         : QLIB_ERR_GENERAL);
        return 0;
    }
    int empty = 1;
    for (struct dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(dir);
    return empty;
}
