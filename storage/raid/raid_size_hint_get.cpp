#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <glob.h>

#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTRaidSizeHintGet(uint64_t *pKB)
{
    if (pKB == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pKB = 0;
    glob_t found{};
    if (glob("/tmp/volume.*", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
        globfree(&found);
        return 0;
    }
    // The number after the last dot counts GB; anything else is no hint.
    const char *dot = strrchr(found.gl_pathv[0], '.');
    uint64_t gb = 0;
    if (dot != nullptr && isdigit(static_cast<unsigned char>(dot[1]))) {
        char *end = nullptr;
        errno = 0;
        unsigned long long value = strtoull(dot + 1, &end, 10);
        gb = *end == '\0' && errno == 0 && value < (1ull << 44) ? value : 0;
    }
    globfree(&found);
    if (gb == 0) {
        return 0;
    }
    *pKB = gb << 20;
    return 1;
}
