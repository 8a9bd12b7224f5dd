/*
 * Scans meminfo text line by line and stores four figures in the caller's structure, through a
 * table that pairs each key with its field.
 */
#include "mem_info_read.h"

#include <cstdint>
#include <cstring>

namespace {

// Values past 32 bits are capped instead of wrapping to a small number.
uint32_t Narrow(unsigned long long kB)
{
    return kB > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(kB);
}

}  // namespace

void kest::disks::MemInfoRead(FILE *text, KEST_MEM_INFO *pInfo)
{
    // By key, not by line: the kernel puts other figures (MemAvailable)
    // among these four.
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
    while (fgets(line, sizeof line, text) != nullptr) {
        char key[64];
        unsigned long long kB = 0;
        // "MemFree:  2048 kB" yields the key "MemFree" and 2048; lines of another form are
        // skipped.
        if (sscanf(line, "%63[^:]: %llu", key, &kB) != 2) {
            continue;
        }
        for (const auto &figure : figures) {
            if (strcmp(key, figure.key) == 0) {
                *figure.field = Narrow(kB);
            }
        }
    }
}
