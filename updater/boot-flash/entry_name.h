#ifndef KEST_UPDATER_ENTRY_NAME_H
#define KEST_UPDATER_ENTRY_NAME_H

#include <cstring>
#include <string>

#include "updt_mtd.h"

namespace kest::updater {

// A directory entry's name: all 16 bytes hold a name without its NUL.
inline std::string EntryName(const FIS_DIR_ENTRY &entry)
{
    return std::string(entry.name, strnlen(entry.name, sizeof entry.name));
}

// The request that rewrites the entry of `name` (cut to 15 characters).
inline KEST_MTD_FIS_ENTRY EntryRequest(const char *name, uint32_t base, uint32_t size,
                                       uint32_t length)
{
    KEST_MTD_FIS_ENTRY request{};
    strncpy(request.name, name, sizeof request.name - 1);
    request.flash_base = base;
    request.size = size;
    request.data_length = length;
    return request;
}

}  // namespace kest::updater

#endif
