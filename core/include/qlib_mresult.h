#ifndef KEST_CORE_QLIB_MRESULT_H
#define KEST_CORE_QLIB_MRESULT_H

#include <stddef.h>

#include "qlib_defs.h"

// The result of an operation on several items (removing a list of shares):
// one core error code per item and whether the plugin hooks around it
// failed. The record grows as a whole; the caller owns it.
typedef struct QLIBMRESULT {
    int nItems;       // items, one code each
    int cbAlloc;      // bytes allocated for the record
    int pluginError;  // 1 after a plugin failure, else 0
    // int coreError[nItems] follows
} QLIBMRESULT, *PQLIBMRESULT;

#ifdef __cplusplus
static_assert(sizeof(int) == 4, "32-bit codes");
static_assert(sizeof(QLIBMRESULT) == 12 && offsetof(QLIBMRESULT, cbAlloc) == 4 &&
                  offsetof(QLIBMRESULT, pluginError) == 8,
              "three words, then the codes");
#endif

QLIB_BEGIN_DECLS

// A record with no items and room for 80 bytes, or null (QLIB_ERR_OUT_OF_MEMORY).
PQLIBMRESULT QLIBCMResultAlloc(void);
void QLIBCMResultFree(PQLIBMRESULT record);

// Makes room for count items (the record may move: use the result), clears
// the plugin flag and sets every item's code. Null on failure; when growing
// fails the old record is gone.
PQLIBMRESULT QLIBCMResultInit(PQLIBMRESULT record, int count, int code);
// Reallocates the record to need rounded down to 8, plus 8; null (QLIB_ERR_OUT_OF_MEMORY)
// with the old record freed.
PQLIBMRESULT QLIBIMResultExpand(PQLIBMRESULT record, int need);

// The first item's code, or null when there are no items.
int *QLIBCMResultCoreErrorsGet(PQLIBMRESULT record);
// 0, or -1 (QLIB_ERR_BAD_PARAMETER) when index is not below nItems.
int QLIBCMResultSetCoreError(PQLIBMRESULT record, int index, int code);
int QLIBCMResultSetPluginError(PQLIBMRESULT record);
// 1 unless a plugin failed.
int QLIBCMResultPluginSuccess(const QLIBMRESULT *record);

QLIB_END_DECLS

#endif
