// A value of the share database as another process or an older version left
// it: unpacked into a record, written as its smb.conf section and packed
// again, which must give the same bytes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "share-db/share_section_write.h"
#include "kest_share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KESTSHARE *share = nullptr;
    if (KESTShareDBUnPack(data, size, &share) == 0) {
        FILE *sink = fopen("/dev/null", "w");
        if (sink != nullptr) {
            kest::shares::share::WriteShareSection(sink, *share);
            fclose(sink);
        }
        void *value = KESTShareDBPack(share);
        // Only the reserved first word is not kept.
        if (value == nullptr || share->cbRecord + 4 != size ||
            memcmp(static_cast<char *>(value) + 4, data + 4, size - 4) != 0) {
            abort();
        }
        free(value);
    }
    KESTShareFree(share);
    return 0;
}
