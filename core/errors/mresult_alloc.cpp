/*
 * Allocates and frees result records. A new record is zeroed and notes its size in cbAlloc, which
 * tells later whether it must grow.
 */
#include <cstdlib>

#include "qlib_err.h"
#include "qlib_mresult.h"

namespace {
constexpr int kFirstBytes = 80;
}

PQLIBMRESULT QLIBCMResultAlloc(void)
{
    auto *record = static_cast<QLIBMRESULT *>(calloc(1, kFirstBytes));
    if (record == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    record->cbAlloc = kFirstBytes;
    return record;
}

void QLIBCMResultFree(PQLIBMRESULT record)
{
    free(record);
}
