// Paths of shares and services, as settings and requests name them: the
// volume a path lies on is itself a path on that volume.

#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "kest_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path(reinterpret_cast<const char *>(data), size);
    KEST_VOLUME_NUM number;
    KEST_FUZZ_CHECK(KESTVolumePathNumParse(path.c_str(), &number) >= 0);

    KEST_VOLUME_PATH volume;
    if (KESTVolumePathParse(path.c_str(), &volume) != 0) {
        return 0;
    }
    KEST_FUZZ_CHECK(strnlen(volume.szBasePath, sizeof volume.szBasePath) <
                    sizeof volume.szBasePath);
    KEST_VOLUME_PATH again;
    KEST_FUZZ_CHECK(KESTVolumePathParse(volume.szBasePath, &again) == 0);
    KEST_FUZZ_CHECK(strcmp(again.szBasePath, volume.szBasePath) == 0 && again.type == volume.type);
    return 0;
}
