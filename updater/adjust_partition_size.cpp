#include <strings.h>

#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_patch.h"

namespace {

// The boot loader never gives blocks away, nor does a fixed partition.
bool CanDonate(const PATCHINFO &record)
{
    return record.part != nullptr && !UPDTIsFixedPartition(record.part) &&
           strcasecmp(record.part, "RedBoot") != 0;
}

}  // namespace

int ErrUPDTAdjustPartitionSize(PATCHINFO *records, int count)
{
    if (records == nullptr || count < 1 || gEraseBlockSize == 0) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int needy = 0; needy < count; ++needy) {
        while (records[needy].balance < 0) {
            // The richest candidate gives one block; ties keep the earlier one.
            int donor = -1;
            for (int j = 0; j < count; ++j) {
                if (j != needy && CanDonate(records[j]) &&
                    (donor < 0 || records[j].balance > records[donor].balance)) {
                    donor = j;
                }
            }
            if (donor < 0 || records[donor].balance <= 0) {
                QLIB_LOG_FUNC(LOG_ERR, "%s(%d): negative balance");
                QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
                return -1;
            }
            records[donor].balance -= 1;
            records[donor].nmoved -= 1;
            records[needy].balance += 1;
            records[needy].nmoved += 1;
        }
    }
    // Every movable partition behind a moved block shifts; the fixed ones
    // stand behind the movable ones, where the shift is back to 0.
    int64_t shift = 0;
    for (int i = 0; i < count && records[i].part != nullptr; ++i) {
        PATCHINFO &record = records[i];
        if (UPDTIsFixedPartition(record.part) || (shift == 0 && record.nmoved == 0)) {
            continue;
        }
        record.fneedupdate = 1;
        record.start = static_cast<uint32_t>(record.start + shift * gEraseBlockSize);
        record.size = static_cast<uint32_t>(record.size + int64_t{record.nmoved} * gEraseBlockSize);
        shift += record.nmoved;
    }
    return 0;
}
