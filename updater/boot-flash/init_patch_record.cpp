/*
 * Fills a plan record from its flash directory entry and works out how many erase blocks the
 * partition has beyond what its data takes.
 */
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_patch.h"

int UPDTInitPatchRecord(PATCHINFO *record, const FIS_DIR_ENTRY *entry)
{
    if (record == nullptr || entry == nullptr || gEraseBlockSize == 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Widened to 64 bits so that rounding up cannot wrap. With 0x20000-byte blocks, 0x20001 bytes
    // of data take 2 blocks, and a 0x80000-byte partition gets balance 4 - 2 = 2.
    uint64_t blocks = (uint64_t{entry->data_length} + gEraseBlockSize - 1) / gEraseBlockSize;
    record->start = entry->flash_base;
    record->size = entry->size;
    record->datalen = entry->data_length;
    record->balance = static_cast<int>(entry->size / gEraseBlockSize) - static_cast<int>(blocks);
    record->nmoved = 0;
    record->fneedupdate = 0;
    return 0;
}
