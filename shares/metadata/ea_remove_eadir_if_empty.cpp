#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "qlib_log.h"

int EARemoveEADirIfEmpty(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    std::string path(szPath);
    size_t at = path.find(KEST_EA_DIR);
    if (at == std::string::npos) {
        return -1;
    }
    const std::string folder = path.substr(0, at + strlen(KEST_EA_DIR));
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Failed to opendir %s, reason=%m.\n", folder.c_str());
        return -1;
    }
    // A folder cover alone does not keep the folder.
    bool onlyCover = true;
    while (const char *name = EAReadDirName(dir)) {
        struct stat st;
        if (strcmp(name, ".cover") != 0 || stat((folder + "/" + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode)) {
            onlyCover = false;
            break;
        }
    }
    closedir(dir);
    if (!onlyCover) {
        return -1;
    }
    unlink((folder + "/.cover").c_str());
    return remove(folder.c_str()) == 0 ? 0 : -1;
}
