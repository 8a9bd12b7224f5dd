#ifndef KEST_STORAGE_OPS_H
#define KEST_STORAGE_OPS_H

// The pauses of the storage commands: between rebuild polls and fault
// checks, after a grow and after an unmount. Tests replace the table to run
// them without waiting; the appliance uses the system's own.

#include "qlib_defs.h"

typedef struct {
    unsigned int (*sleep)(unsigned int seconds);
} KEST_STORAGE_OPS;

QLIB_BEGIN_DECLS

extern KEST_STORAGE_OPS gKestStorageOps;

QLIB_END_DECLS

#endif
