/*
 * Makes the marker file path for scrubbing a volume by joining the parts of its path with dots:
 * "/dev/vg1/volume_1" gives "/.scrubbing.vg1.volume_1".
 */
#include <cstring>
#include <string>

#include "kest_raid.h"
#include "qlib_err.h"

int KESTRaidGenDataScrubbingFilePath(const char *szPath, char *szBuf, int cbBuf)
{
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::string marker = "/.scrubbing";
    bool first = true;
    bool any = false;
    for (const char *field = szPath; *field != '\0';) {
        size_t length = strcspn(field, "/");
        // Leading or doubled slashes give empty fields, which add no dot. A path of nothing but
        // slashes leaves any false and is refused.
        if (length != 0) {
            any = true;
            if (!(first && strncmp(field, "dev", 3) == 0)) {
                marker += "." + std::string(field, length);
            }
            first = false;
        }
        // Steps over the slash only if there is one, so the scan cannot pass the terminator.
        field += length + (field[length] == '/' ? 1 : 0);
    }
    if (!any) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Room for the terminator too.
    if (marker.size() >= static_cast<size_t>(cbBuf)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    memcpy(szBuf, marker.c_str(), marker.size() + 1);
    return 0;
}
