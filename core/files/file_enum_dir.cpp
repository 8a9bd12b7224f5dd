#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "path_parts.h"
#include "settings-files/file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

bool Wanted(const std::string &path, int flags)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    int kinds = flags & (QLIB_FILE_ENUM_DIRS | QLIB_FILE_ENUM_FILES);
    if (kinds == 0) {
        kinds = QLIB_FILE_ENUM_DIRS | QLIB_FILE_ENUM_FILES;
    }
    return (S_ISDIR(st.st_mode) && (kinds & QLIB_FILE_ENUM_DIRS)) ||
           (S_ISREG(st.st_mode) && (kinds & QLIB_FILE_ENUM_FILES));
}

}  // namespace

int QLIBCFileEnumDir(const char *szDir, const char *szPattern, QLIBSZLIST **ppList, int flags)
{
    if (szDir == nullptr || ppList == nullptr || *ppList == nullptr || flags < 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DIR *dir = opendir(szDir);
    if (dir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int result = 0;
    for (dirent *entry; result == 0 && (entry = readdir(dir)) != nullptr;) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
            !Wanted(kest::base::PathJoin(szDir, name), flags) ||
            (szPattern != nullptr && !QLIBCFileLineMatch(name, szPattern, flags))) {
            continue;
        }
        if (QLIBCSzListPush(ppList, name) < 0) {
            result = -1;
        }
    }
    closedir(dir);
    return result < 0 ? -1 : QLIBCSzListCount(*ppList);
}
