#ifndef KEST_SERVICES_AFP_H
#define KEST_SERVICES_AFP_H

// The Apple file service: the transports its daemon serves
// (/usr/kest/etc/afpd.conf), whether it runs, and the shared folder that is
// the Time Machine target ("time_machine_share" of /etc/kestinfo.conf).

#include "qlib_defs.h"

// Transports.
#define KEST_AFP_TCP 0x1
#define KEST_AFP_DDP 0x2

QLIB_BEGIN_DECLS

// KEST_AFP_* bits, or -1.
int KESTAFPNetworkQuery(void);
// 1 when AFP is switched on ("runafp" present and not "no") and afpd runs.
int KESTAFPIsRunning(void);
// Copies the Time Machine share's name (cut to cbBuf). 1, 0 when none is
// set, -1.
int KESTAFPTimeMachineGet(char *szBuf, int cbBuf);
// Makes szNewName the target when szOldName is null or names the current
// target (ignoring case), and restarts the service announcer. 0 or -1.
int KESTAFPTimeMachineSet(const char *szOldName, const char *szNewName);
// Clears the target when it is szName. 0 or -1.
int KESTAFPTimeMachineDel(const char *szName);

QLIB_END_DECLS

#endif
