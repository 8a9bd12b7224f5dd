#ifndef KEST_SHARES_USBCOPY_H
#define KEST_SHARES_USBCOPY_H

// The destination shares of the copy button: where the content of an
// inserted USB disk or SD card is copied to. The hardware daemon, which
// drives the button, is told by signal whether a copy is possible.

#include "kest_share.h"
#include "shared_names.h"
#include "qlib_defs.h"

// Source kinds.
#define KEST_USBCOPY_USB 1
#define KEST_USBCOPY_SD 2

#define KEST_USBCOPY_DEFAULT_SHARE "public"
#define KEST_USBCOPY_APPLYING KEST_USB_APPLY_STATE
#define KEST_USBCOPY_DAEMON_PID "/var/run/scemd.pid"

// The daemon's signals: a copy can be done, or it cannot.
#define KEST_USBCOPY_CAN_COPY 10
#define KEST_USBCOPY_CANNOT_COPY 12

QLIB_BEGIN_DECLS

// Stores the share (null: none) as the kind's destination and tells the
// daemon whether the disk being applied fits. 0 or -1.
int USBCopySetDestFolder(int kind, const KESTSHARE *pShare);
// The destination share's name, a missing or vanished one replaced first by
// the default share (or none). 0 or -1.
int USBCopyGetDestFolder(int kind, char *szBuf, int cbBuf);
// The stored value as QLIBCFileGetKeyValue reads it: its length + 1, 0 when
// absent, -1.
int USBCopyDestFolderRead(int kind, char *szBuf, int cbBuf);
// Called when a share goes away: 1 when it was the destination (now the
// default share, or none when the default is the one leaving), 0 when not,
// -1.
int USBCopyResetShareFolder(int kind, const char *szCurrent, const char *szLeaving);
int USBCopySetUsbCopyFolderToDefault(int kind);
// 1 with the default share's name when it exists, 0 when not, -1.
int CheckUsbDefaultFolderExist(int kind, char *szBuf, int cbBuf);
// Sends 10 or 12 to the hardware daemon on a model with a copy button. 0
// when sent, -1.
int KESTUsbCopyButtonNotify(int sig);

QLIB_END_DECLS

#endif
