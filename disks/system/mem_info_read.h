#ifndef KEST_DISKS_MEM_INFO_READ_H
#define KEST_DISKS_MEM_INFO_READ_H

#include <cstdio>

#include "kest_system.h"

namespace kest::disks {

// The memory figures of a /proc/meminfo text into pInfo, by key: a key the
// text lacks leaves its field as it was.
void MemInfoRead(FILE *text, KEST_MEM_INFO *pInfo);

}  // namespace kest::disks

#endif
