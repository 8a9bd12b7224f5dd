/*
 * Writes a hash to an open stream as an optional section header and one formatted line for each
 * slot whose key is not null, in slot order. Format, section and pairs are checked before the
 * first write, so a refused argument returns -1 with nothing written.
 */
#include "file_lines.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_szhash.h"

int QLIBCSzHash2File(FILE *file, const char *section, const QLIBSZHASH *hash, const char *format)
{
    QLIB_ARG_CHECK(NULL != file, 0, -1);
    if (format == nullptr) {
        format = "%s=%s\n";
    }
    // The check sets its own code; a refused format is a bad argument here.
    if (!QLIBIFileCheckFormat(format)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if ((section != nullptr && kest::core::HasLineBreak(section)) ||
        (hash != nullptr && kest::core::CheckHashPairs(hash) < 0)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (section != nullptr && fprintf(file, "[%s]\n", section) < 0) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    for (int i = 0; i < QLIBCSzHashSlotCount(hash); ++i) {
        const char *key = QLIBCSzHashSlotKey(hash, i);
        if (key != nullptr && fprintf(file, format, key, QLIBCSzHashSlotValue(hash, i)) < 0) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            return -1;
        }
    }
    // Catches an error flag already set on the stream. Nothing is flushed here, so buffered text
    // can still fail later.
    if (ferror(file)) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    return 0;
}
