#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "qlib_err.h"
#include "wini.h"

namespace {

constexpr const char *kWebfmDir = "/tmp/webfm";

}  // namespace

int WINIWebfmValidShareClear(void)
{
    DIR *dir = opendir(kWebfmDir);
    if (dir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    for (dirent *entry; (entry = readdir(dir)) != nullptr;) {
        if (strstr(entry->d_name, "webfm.domain.validshare") != nullptr) {
            // A cache file that is gone already is what we want.
            unlink((std::string(kWebfmDir) + "/" + entry->d_name).c_str());
        }
    }
    closedir(dir);
    return 0;
}
