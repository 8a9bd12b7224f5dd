/*
 * Tells whether some record is short of blocks; null or empty records give 0.
 */
#include "updt_patch.h"

int UPDTHasNegativeBalance(const PATCHINFO *records, int count)
{
    for (int i = 0; records != nullptr && i < count; ++i) {
        if (records[i].balance < 0) {
            return 1;
        }
    }
    return 0;
}
