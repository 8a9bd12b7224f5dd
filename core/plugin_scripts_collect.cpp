#include "qlib_plugin.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "proc_child.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "qlib_str.h"

namespace {

constexpr int kListSize = 1024;
constexpr int kLineSize = 1024;

// Whether the script declares a version of the interface it can use: the
// same major version, a minor one not above ours.
bool IsCompatible(const std::string &path, int major, int minor)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        QLIB_ERR_SET(QLIB_ERR_FILE_NOT_FOUND);
        return false;
    }
    // The file name comes with the add-on package: it must not change the line.
    std::string command = kest::core::ShellEscape(path.c_str()) + " --sdk-mod-ver";
    FILE *out = popen(command.c_str(), "re");
    if (out == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    char line[kLineSize] = {};
    bool read = fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    if (!read) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return false;
    }
    QLIBCStrTrimSpace(line, nullptr);
    int scriptMajor = 0, scriptMinor = 0;
    return sscanf(line, "%d.%d", &scriptMajor, &scriptMinor) == 2 && scriptMajor == major &&
           scriptMinor <= minor;
}

}  // namespace

int QLIBIPluginScriptsCollect(PQLIBSZLIST *ppList, const char *szDir, int major, int minor)
{
    if (ppList == nullptr || *ppList == nullptr || szDir == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (QLIBCFileCheckDir(szDir) != 1) {
        return 0;
    }
    PQLIBSZLIST names = QLIBCSzListAlloc(kListSize);
    if (names == nullptr || QLIBCFileEnumDir(szDir, nullptr, &names, 0x80) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Plugin file enum fail!:%s" QLIB_ERR_FMT, szDir, QLIB_ERR_ARGS);
        QLIBCSzListFree(names);
        return -1;
    }
    // Name order, so that a package can place its script among the others.
    std::vector<std::string> sorted;
    for (int i = 0; i < QLIBCSzListCount(names); ++i) {
        sorted.emplace_back(QLIBCSzListItem(names, i));
    }
    QLIBCSzListFree(names);
    std::sort(sorted.begin(), sorted.end());

    for (const std::string &name : sorted) {
        std::string path = std::string(szDir) + "/" + name;
        if (IsCompatible(path, major, minor) && QLIBCSzListPush(ppList, path.c_str()) < 0) {
            return -1;
        }
    }
    return 0;
}
