#include "updt_data_stage.h"

int UPDTDecompressProgress(int64_t decompressedBytes, int64_t extractKB)
{
    // A package that gives no size, or an archive that unpacks to more than
    // it said, must not leave the stage's range.
    if (extractKB <= 0 || decompressedBytes <= 0) {
        return 0;
    }
    int64_t percent = decompressedBytes / 1024 * 100 / extractKB;
    if (percent > 100) {
        percent = 100;
    }
    return static_cast<int>(0.7 * static_cast<double>(percent));
}
