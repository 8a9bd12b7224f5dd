#include <climits>
#include <cstring>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The names "*" matches in the working directory (names beginning with "."
// are not matched).
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    glob_t found;
    if (glob("*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            names.emplace_back(found.gl_pathv[i]);
        }
    }
    globfree(&found);
    return names;
}

}  // namespace

uint64_t KESTGetFullDirSize(const char *szDir)
{
    if (szDir == nullptr || szDir[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return 0;
    }
    char previous[4096];
    if (getcwd(previous, sizeof previous) == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s (%d) Failed to get current directory");
        return 0;
    }
    struct stat st;
    if (stat(szDir, &st) != 0 || !S_ISDIR(st.st_mode) || chdir(szDir) != 0) {
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return 0;
    }
    uint64_t total = 0;
    std::vector<std::string> folders;
    for (const std::string &name : Names()) {
        // A link counts what it leads to; a link to a folder is not walked,
        // so that no link back into the tree makes the walk endless.
        if (stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            total += static_cast<uint64_t>(st.st_size);
        }
        if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folders.push_back(name);
        }
    }
    // Back first, so that a relative path still names the folders below.
    if (chdir(previous) != 0) {
        QLIB_ERR_SET(QLIB_ERR_INVALID_PATH);
        return 0;
    }
    for (const std::string &folder : folders) {
        total += KESTGetFullDirSize((std::string(szDir) + "/" + folder).c_str());
    }
    return total;
}
