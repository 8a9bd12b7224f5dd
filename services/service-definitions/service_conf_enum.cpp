/*
 * Loads the service files of the selected directories into one list and returns how many were
 * read. It is lenient: a file that cannot be read is left out of the count, and a directory that
 * cannot be scanned counts as none.
 */
#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>

#include "kest_service_conf.h"
#include "qlib_err.h"

namespace {

// Reads every entry of the directory in name order; the number read, or -1
// (QLIB_ERR_OPERATION_FAILED) when it cannot be scanned.
int ReadDirectory(const char *dir, KEST_SERVICE_CONF **list)
{
    dirent **entries = nullptr;
    int found = scandir(dir, &entries, nullptr, alphasort);
    if (found < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    int read = 0;
    for (int i = 0; i < found; ++i) {
        const std::string name = entries[i]->d_name;
        // Each record goes to the head of the list, so files a and b end up as b, a.
        if (name != "." && name != ".." &&
            KESTServiceConfGet((std::string(dir) + "/" + name).c_str(), list) == 0) {
            ++read;
        }
        // scandir allocates every entry as well as the array, so skipped entries are freed too.
        free(entries[i]);
    }
    free(entries);
    return read;
}

}  // namespace

int KESTServiceConfEnum(KEST_SERVICE_CONF **ppList, int dirs)
{
    if (ppList == nullptr || (dirs & (KEST_SERVICE_DIR_SYS | KEST_SERVICE_DIR_LOCAL)) == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    int read = 0;
    if (dirs & KEST_SERVICE_DIR_SYS) {
        // Turns the -1 of a failed scan into 0, which would otherwise lower the total.
        read += std::max(ReadDirectory(KEST_SERVICE_CONF_SYS_DIR, ppList), 0);
    }
    if (dirs & KEST_SERVICE_DIR_LOCAL) {
        read += std::max(ReadDirectory(KEST_SERVICE_CONF_LOCAL_DIR, ppList), 0);
    }
    return read;
}
