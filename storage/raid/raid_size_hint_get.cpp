#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <glob.h>

#include "file_trust.h"
#include "kest_raid.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "shared_names.h"

int KESTRaidSizeHintGet(uint64_t *pKB)
{
    if (pKB == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pKB = 0;
    glob_t found{};
    if (glob(KEST_VOLUME_SIZE_HINT_PREFIX "*", 0, nullptr, &found) != 0) {
        globfree(&found);
        return 0;
    }
    // Anyone may lay such a name in /tmp. The hint is the name alone, so it
    // counts as a marker does: the first that is root's own regular file.
    const char *hint = nullptr;
    for (size_t i = 0; i < found.gl_pathc && hint == nullptr; ++i) {
        if (kest::core::SharedMarker(found.gl_pathv[i])) {
            hint = found.gl_pathv[i];
        }
    }
    // The number after the last dot counts GB; anything else is no hint.
    const char *dot = hint != nullptr ? strrchr(hint, '.') : nullptr;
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
