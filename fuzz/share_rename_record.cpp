// The record of a share rename in progress, as the settling of a rename cut
// short reads it back: whatever the parser takes names one path component
// at each name and an absolute path at each path, and is made again byte
// for byte by the encoder.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "path_name.h"
#include "share-changes/share_rename_record.h"

using namespace kest::shares;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    RenameRecord record;
    if (ParseRenameRecord(bytes, &record)) {
        KEST_FUZZ_CHECK(kest::core::IsPathComponent(record.oldName));
        KEST_FUZZ_CHECK(kest::core::IsPathComponent(record.newName));
        KEST_FUZZ_CHECK(!record.oldPath.empty() && record.oldPath[0] == '/');
        KEST_FUZZ_CHECK(!record.newPath.empty() && record.newPath[0] == '/');
        KEST_FUZZ_CHECK(EncodeRenameRecord(record) == bytes);
    }
    return 0;
}
