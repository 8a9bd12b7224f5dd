/*
 * Loads a section into a hash of its own and gives that hash back only when it holds at least one
 * pair, freeing it otherwise.
 */
#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"

QLIBSZHASH *kest::core::ReadSection(const char *file, const char *section)
{
    QLIBSZHASH *hash = QLIBCSzHashAlloc(1024);
    if (hash == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    int count = QLIBCFileGetSection(file, section, &hash);
    if (count <= 0) {
        // Only 0 needs a code here; for a negative count the one left by the reader must stay.
        if (count == 0) {
            QLIB_ERR_SET(QLIB_ERR_SECTION_EMPTY);
        }
        QLIBCSzHashFree(hash);
        return nullptr;
    }
    return hash;
}
