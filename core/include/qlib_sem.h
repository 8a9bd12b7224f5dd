#ifndef KEST_CORE_QLIB_SEM_H
#define KEST_CORE_QLIB_SEM_H

#include <sys/types.h>

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// The System V set of one semaphore under key: the first process that asks
// creates it free (value 1) with createMode; later ones open it as it is,
// asking for openMode. 1 with *pId, or 0 with errno set.
int QLIBCSemGetFree(key_t key, int createMode, int openMode, int *pId);

QLIB_END_DECLS

#endif
