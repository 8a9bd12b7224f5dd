#ifndef KEST_CORE_QLIB_INFO_H
#define KEST_CORE_QLIB_INFO_H

// The two files that describe the appliance: the system settings
// /etc/kestinfo.conf, shared by every process under lock_kestinfo, and the
// model's read-only defaults /etc.defaults/kestinfo.conf, whose "support*"
// keys switch features of the model on ("yes") or off.

#include "qlib_defs.h"

#define QLIB_INFO_CONF "/etc/kestinfo.conf"
#define QLIB_INFO_DEFAULTS_CONF "/etc.defaults/kestinfo.conf"
// How a key and its value stand in them: key="value"
#define QLIB_INFO_PAIR_FORMAT "%s=\"%s\"\n"

QLIB_BEGIN_DECLS

// Sets key="value" in the system settings under lock_kestinfo. 0 or -1.
int QLIBCINFOSetKeyValue(const char *szKey, const char *szValue);
// Publishes the key's system setting as the file /tmp/<key>. 0 or -1.
int QLIBCINFOCopyKeyValToTmp(const char *szKey);
// Reads the first line of /tmp/<key> (its newline kept) when it is root's
// own file; anything else there is put aside and the key's system setting
// read (and published again) instead. 0 or -1.
int QLIBCINFOGetKeyValFromTmp(const char *szKey, char *szBuf, int cbBuf);
// The model's "maxdisks", or 0 when it cannot be read.
int QLIBCConfMaxDisksGet(void);
// 1 when the model's key reads "yes" ignoring case, else 0.
int QLIBCConfIsSupported(const char *szKey);
// Whether the model supports RAID and RAID groups: asked once per process.
int QLIBCConfSupportRaid(void);
int QLIBCConfSupportRaidGroup(void);

QLIB_END_DECLS

#endif
