#include <algorithm>
#include <cstdint>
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
            // Block by block, the richest candidate gives one and a tie goes
            // to the earlier record: the richest give in turns until they
            // are down to the next richest. Whole turns are taken at once,
            // as a damaged directory can ask for millions of blocks.
            int64_t top = 0;
            int64_t next = 0;
            int richest = 0;
            for (int j = 0; j < count; ++j) {
                if (j == needy || !CanDonate(records[j])) {
                    continue;
                }
                const int64_t balance = records[j].balance;
                if (richest == 0 || balance > top) {
                    next = richest == 0 ? next : std::max(next, top);
                    top = balance;
                    richest = 1;
                } else if (balance == top) {
                    ++richest;
                } else {
                    next = std::max(next, balance);
                }
            }
            if (richest == 0 || top <= 0) {
                QLIB_LOG_FUNC(LOG_ERR, "%s(%d): negative balance");
                QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
                return -1;
            }
            const int64_t need = -int64_t{records[needy].balance};
            const int64_t turns = std::min(top - next, need / richest);
            // No whole turn: the first of the richest give one each.
            int64_t single = turns == 0 ? need : 0;
            for (int j = 0; j < count; ++j) {
                if (j == needy || !CanDonate(records[j]) || records[j].balance != top) {
                    continue;
                }
                const int moved = turns > 0 ? static_cast<int>(turns) : single-- > 0 ? 1 : 0;
                records[j].balance -= moved;
                records[j].nmoved -= moved;
                records[needy].balance += moved;
                records[needy].nmoved += moved;
            }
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
