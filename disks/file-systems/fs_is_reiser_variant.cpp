#include <cstring>

#include "kest_disk.h"
#include "kest_fs.h"

namespace {

// The appliance's ReiserFS variant keeps its own magic where the standard
// one keeps "ReIsEr2Fs": at byte 52 of the superblock in sector 128.
constexpr uint32_t kSuperblockSector = 128;
constexpr size_t kMagicOffset = 52;
constexpr const char *kVariantMagic = "KeStRs2Fs";

}  // namespace

int KESTFSIsReiserVariant(const char *szDevice)
{
    if (szDevice == nullptr) {
        return 0;
    }
    char sector[512];
    if (KESTReadOneSectorFromDev(szDevice, kSuperblockSector, sector) != 0) {
        return 0;
    }
    return memcmp(sector + kMagicOffset, kVariantMagic, strlen(kVariantMagic)) == 0 ? 1 : 0;
}
