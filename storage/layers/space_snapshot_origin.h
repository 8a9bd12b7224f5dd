#ifndef KEST_STORAGE_SPACE_SNAPSHOT_ORIGIN_H
#define KEST_STORAGE_SPACE_SNAPSHOT_ORIGIN_H

// The device-mapper snapshot origin of a volume, /dev/mapper/vol<N>-origin
// over the volume's device (or the layer below it), made and taken down with
// dmsetup. The space record's snapshot-origin field says whether it exists.

#include <cstdint>
#include <string>

#include "kest_space.h"

namespace kest::storage::origin {

// "vol<N>-origin" of a space path "/volume<N>" with N at least 1, else "".
std::string MapperName(const char *spacePath);

// The size of a device in 512-byte sectors; 0 when it cannot be read.
uint64_t DeviceSectors(const char *device);

// Creates the origin over `device` unless the record has one, and records
// it. 0, or -1 (logged).
int Create(SPACE_INFO *space, const char *device);
// Removes the record's origin, when it has one, and clears the field. 0, or
// -1 (logged).
int Remove(SPACE_INFO *space);
// Reloads the record's origin at the current size of `device`. 0, or -1.
int Resize(SPACE_INFO *space, const char *device);
// Once per boot: clears origins left from before. Always 0.
int ModuleInit();

}  // namespace kest::storage::origin

#endif
