#ifndef KEST_CORE_QLIB_MEM_H
#define KEST_CORE_QLIB_MEM_H

#include <stddef.h>

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// Makes the caller's buffer (*ppData, with *pcbAlloc bytes recorded) hold at
// least cbNeed bytes: a null buffer is allocated zeroed, a smaller one is
// reallocated to exactly cbNeed (the added bytes are not cleared). 0 or -1;
// a failed reallocation frees the old block and nulls *ppData.
int QLIBCCheckAndRealloc(void **ppData, size_t *pcbAlloc, size_t cbNeed);

// realloc that never leaves the caller holding a stale block: size 0 frees p,
// and a failure frees p too. Returns the new block or null.
void *QLIBCReallocOrFree(void *p, size_t size);

QLIB_END_DECLS

#endif
