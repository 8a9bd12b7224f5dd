/*
 * Reads /proc/meminfo through a cat child process and stores four of its figures in the caller's
 * structure. Each line is split into key and number, and the number goes to the field that a small
 * table pairs with the key. A result of 0 says that the pipe was opened, not that each key was
 * found.
 */
#include <cstdio>
#include <cstring>
#include <memory>

#include "kest_system.h"
#include "qlib_err.h"
#include "qlib_log.h"

static_assert(sizeof(KEST_MEM_INFO) == 16, "KEST_MEM_INFO layout");

namespace {

// Caps at 4294967295, so a larger figure does not wrap.
uint32_t Narrow(unsigned long long kB)
{
    return kB > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kB);
}

}  // namespace

int KESTSystemMemInfoGet(KEST_MEM_INFO *pInfo)
{
    if (pInfo == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A popen stream must be closed with pclose, which also waits for the child.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen("cat /proc/meminfo", "r"), pclose);
    if (!pipe) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to read meminfo");
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // By key, not by line: the kernel puts other figures (MemAvailable)
    // among these four. A missing key leaves its field as it was.
    struct {
        const char *key;
        uint32_t *field;
    } const figures[] = {
        {"MemTotal", &pInfo->total},
        {"MemFree", &pInfo->free},
        {"Buffers", &pInfo->buffers},
        {"Cached", &pInfo->cached},
    };
    char line[256];
    while (fgets(line, sizeof line, pipe.get()) != nullptr) {
        char key[64];
        unsigned long long kB = 0;
        if (sscanf(line, "%63[^:]: %llu", key, &kB) != 2) {
            continue;
        }
        for (const auto &figure : figures) {
            if (strcmp(key, figure.key) == 0) {
                *figure.field = Narrow(kB);
            }
        }
    }
    return 0;
}
