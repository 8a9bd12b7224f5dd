#ifndef WINI_H
#define WINI_H

// Windows-domain membership and the Samba service that serves it.

#include "qlib_defs.h"

QLIB_BEGIN_DECLS

// 1 when "runsamba" of /etc/kestinfo.conf is "yes", else 0 (also when the
// settings lock or the read fails).
int WINIIsRunSamba(void);
// Removes the web file manager's cached share lists of domain users
// (/tmp/webfm/*webfm.domain.validshare*). 0, or -1 when /tmp/webfm cannot be
// opened.
int WINIWebfmValidShareClear(void);

QLIB_END_DECLS

#endif
