/*
 * Decides whether a path is an AppleDouble sidecar with its main file beside it. The name is
 * tested before anything is opened, and each failed step has its own result: -2 for the name, -3
 * for the content or a failed open, -4 for the main file.
 */
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ea_path_parts.h"
#include "ea_place.h"
#include "eas_layout.h"
#include "kest_ea.h"
#include "path_parts.h"
#include "qlib_err.h"

int EACheckADFile(const char *szADPath)
{
    using namespace kest::shares::ea;
    if (szADPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string path = WithoutTrailingSlash(szADPath);
    std::string name = kest::base::PathName(path);
    if (name.compare(0, 2, "._") != 0) {
        return -2;
    }
    int fd = kest::shares::ea::OpenAtPath(szADPath, O_RDONLY);
    uint8_t magic[4];
    bool isDouble = fd >= 0 && kest::shares::eas::ReadAt(fd, magic, sizeof magic, 0) &&
                    kest::shares::eas::Get32(magic) == KEST_EAS_MAGIC;
    if (fd >= 0) {
        close(fd);
    }
    if (!isDouble) {
        return -3;
    }
    std::string directory = kest::base::PathUpToName(path);
    struct stat st;
    // A bare "._" leaves no name to look for. Without a folder part, "._a" is checked as "./a".
    if (name.size() == 2 ||
        !kest::shares::ea::StatAtPath(
            ((directory.empty() ? "./" : directory) + name.substr(2)).c_str(), &st)) {
        return -4;
    }
    return 0;
}
