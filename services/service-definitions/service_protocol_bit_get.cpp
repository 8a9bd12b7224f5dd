/*
 * Looks up the bit of one protocol row; a row outside the table or a null output gives -1.
 */
#include "kest_service_conf.h"
#include "qlib_err.h"
#include "service_protocol_table.h"

int KESTServiceProtocolBitGet(int row, int *pBit)
{
    if (row < 0 || row >= kest::services::kServiceProtocolCount || pBit == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    *pBit = kest::services::kServiceProtocols[row].bit;
    return 0;
}
