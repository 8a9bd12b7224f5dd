/*
 * Copies a record into the caller's buffer, which is enlarged through QLIBCCheckAndRealloc, either
 * as it is or by way of QLIBCBdbDbtEncode.
 */
#include <cstring>

#include "qlib_bdb.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"

int QLIBCBdbDbtCopyOut(const DBT *pDbt, void **ppData, size_t *pcbData, int fDecode)
{
    QLIB_ARG_CHECK(nullptr != pDbt, 0, -1);
    QLIB_ARG_CHECK(nullptr != ppData, 0, -1);
    QLIB_ARG_CHECK(nullptr != pcbData, 0, -1);
    QLIB_ARG_CHECK(nullptr != pDbt->data || 0 == pDbt->size, pDbt->size, -1);
    // *ppData is left as it was, so callers must go by the size.
    if (pDbt->size == 0) {
        *pcbData = 0;
        return 0;
    }
    if (QLIBCCheckAndRealloc(ppData, pcbData, pDbt->size) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCCheckAndRealloc failed. kesterr=0x%04X", QLIBCErrGet());
        return -1;
    }
    if (fDecode) {
        return QLIBCBdbDbtEncode(pDbt, *ppData, pcbData);
    }
    // Here *pcbData still counts the whole buffer; it becomes the record's size only after the
    // copy.
    memset(*ppData, 0, *pcbData);
    memcpy(*ppData, pDbt->data, pDbt->size);
    *pcbData = pDbt->size;
    return 0;
}
