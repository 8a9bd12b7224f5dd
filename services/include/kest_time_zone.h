#ifndef KEST_SERVICES_TIME_ZONE_H
#define KEST_SERVICES_TIME_ZONE_H

// The appliance's time zone and the NTP daemon's file. The zone is the
// setting "timezone" of /etc/kestinfo.conf, a file name under
// /usr/share/zoneinfo/Timezone/; it is applied through the zone file
// /etc/localtime, its POSIX text /etc/TZ (from the zone list "tzlist") and
// the clock file /etc/sysconfig/clock, whose UTC key tells whether the zone
// has daylight-saving rules.

#include <stddef.h>

#include "qlib_defs.h"

#define KEST_ZONE_DIR "/usr/share/zoneinfo/Timezone/"
#define KEST_ZONE_LIST KEST_ZONE_DIR "tzlist"
#define KEST_ZONE_LOCALTIME "/etc/localtime"
#define KEST_ZONE_TZ "/etc/TZ"
#define KEST_ZONE_CLOCK "/etc/sysconfig/clock"
#define KEST_NTP_CONF "/etc/ntp.conf"

QLIB_BEGIN_DECLS

// The zone's name and, in *pcbNeeded, its length + 1; a null buffer with
// size 0 only measures. 0, or -1 (QLIB_ERR_BUFFER_TOO_SMALL when it does not fit,
// QLIB_ERR_BAD_PARAMETER, the reader's code, QLIB_ERR_LOCK_FAILED or QLIB_ERR_UNLOCK_FAILED for the
// settings lock).
int KESTZoneGet(char *szBuf, int cbBuf, int *pcbNeeded);
// *pFlag = 1 when the clock file's UTC reads "true". 0 or -1.
int KESTZoneIsDayLightSaving(int *pFlag);
// Installs the zone ("Kwajalein" stands for "Fiji") and stores its name.
// 1, or -1 (QLIB_ERR_BAD_PARAMETER for a name that is no zone file, before anything changes).
int KESTZoneSet(const char *szZone);
// Replaces the first line of /etc/ntp.conf holding szKey by szLine (appended
// when none holds it), or removes that line when szLine is null. 0 or -1.
int KESTTimeConfUpdate(const char *szKey, const char *szLine);

QLIB_END_DECLS

#endif
