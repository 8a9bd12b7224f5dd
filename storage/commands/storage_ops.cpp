/*
 * Holds the changeable table of system calls, filled with sleep.
 */
#include <unistd.h>

#include "kest_storage_ops.h"

KEST_STORAGE_OPS gKestStorageOps = {sleep};
