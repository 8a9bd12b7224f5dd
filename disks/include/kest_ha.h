#ifndef KEST_DISKS_HA_H
#define KEST_DISKS_HA_H

// The optional high-availability library /usr/kest/kestha/lib/libkestha.so,
// reached without linking it: loaded on demand with a reference count, its
// functions looked up by name, and each one the system uses wrapped in a
// bridge that gives a fixed answer of its own when high availability does
// not run, the library fails or lacks the function. A bridge called from a
// storage web handler raises the process to nice -15 and real-time I/O
// priority for the call.

#include <stdint.h>

#include "qlib_defs.h"
#include "shared_names.h"

#define KEST_HA_LIBRARY_PATH "/usr/kest/kestha/lib/libkestha.so"
// Markers kept by the appliance: HA runs, or was found not to run (made here).

QLIB_BEGIN_DECLS

// 1 when high availability runs, else 0 (once found not running, the
// marker answers every later call of every process). A marker counts only
// as root's own file; anything else there is put aside.
int KESTHAIsRunning(void);
// 1 when HA runs and this process is one of the storage web handlers.
int KESTHAIsStorageHandler(void);

// The process's nice value and I/O priority: 1, or 0 (QLIB_ERR_BAD_PARAMETER) for a null
// pointer.
int KESTHAGetPriority(int *pNice, int *pIoprio);
// Sets both; the result of setting the I/O priority (0 or -1).
int KESTHASetPriority(int nice, int ioprio);

// Takes a reference on the library, loading it first: 0, -2 when HA does not
// run, -1 when it cannot be loaded or initialised.
int KESTHADlInit(void);
// Drops a reference; the last one unloads the library.
void KESTHADlClose(void);
// The library's function of that name (null when it lacks it) with a
// reference taken: 0; -2 when HA does not run; -1.
int KESTHADlGetFP(const char *szSymbol, void **ppFunction);

// ---- Bridges: the library's answer, or the one named when it has none ----

// The heartbeat interface's name into szBuf: -1.
int KESTHADlGetHeartbeatIF(char *szBuf, int cbBuf);
// An event-log record sent to the peer node, or written into the pair's log
// database: -1.
int KESTHADlLogMessageSend(int category, int level, const char *szText, const char *szUser);
int KESTHADlLogMessageWrite(int category, int level, const char *szText, const char *szUser);
// This node's role (1, 2 or 3): 0.
int KESTHADlNodeRoleGet(void);
// The DRBD device name of a space into szBuf: -1.
int KESTHADlDrbdNameGet(const char *szSpace, char *szBuf, int cbBuf);
// The HA side of a space's creation, deletion and growth: -1.
int KESTHADlSpaceCreate(const char *szFirst, const char *szSecond);
int KESTHADlSpaceDelete(const char *szSpace);
int KESTHADlSpaceExpandResize(const char *szFirst, const char *szSecond);
// Sectors HA reserves on a partition of the kind (0, 2, 3) of a device: 0.
uint64_t KESTHADlGetPartitionSize(const char *szDevice, int kind);

QLIB_END_DECLS

#endif
