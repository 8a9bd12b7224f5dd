#ifndef QLIB_LOCK_H
#define QLIB_LOCK_H

// Cross-process locks on the fixed files under /tmp/lock/, one file per kind
// of setting. A request word names the files by their bits and carries the
// flock operation in its low four bits: 0x806 takes lock_kestinfo exclusively,
// 0x45 lock_smb shared. Locks are counted per process, so nested code may take
// a lock its caller already holds.

#include <stdio.h>

#include "qlib_defs.h"

// The operations a request carries in its low four bits.
#define QLIB_LOCK_SHARED 5    // LOCK_SH | LOCK_NB
#define QLIB_LOCK_EXCLUSIVE 6 // LOCK_EX | LOCK_NB

// One row of the process-wide lock table.
typedef struct {
    FILE *pFile;        // open while this process holds the lock, else null
    const char *szPath; // the lock file
    unsigned int bit;   // 0 ends the table
    int refCount;
    int lockOp;         // the flock operation the lock is held with
} QLIBFILELOCK;

QLIB_BEGIN_DECLS

// Takes every requested lock or none, retrying every 50 ms for up to
// `timeout` seconds. 0, or -1 with 0x0400 (or the directory check's code). A
// request whose low four bits are neither QLIB_LOCK_SHARED nor
// QLIB_LOCK_EXCLUSIVE fails at once with 0x0D00.
int QLIBCFileLock(unsigned int request, int timeout);
// Drops one reference of each requested lock held; the last one unlocks.
// Bits not held are ignored. 0, or -1 (0x0500 when an unlock failed).
int QLIBCFileUnlock(unsigned int bits);
// Makes sure /tmp/lock/ and every lock file exist. 0, or -1 with 0x0C00 or
// 0x0900. A /tmp/lock that is not a directory of this process's user or of
// root, or that others may write without the sticky bit, is refused (0x0C00)
// and nothing is made in it: whoever controls it could swap the lock files.
int QLIBCFileLockCheckDir(void);
// For a child right after fork: closes the lock files without unlocking, so
// the parent keeps its locks and the program the child runs inherits none.
int QLIBIFileLockCloseAll(void);

QLIB_END_DECLS

#endif
