#ifndef KEST_SERVICES_LOG_H
#define KEST_SERVICES_LOG_H

// The appliance's event log: an event (a category, a level, a numeric id and
// up to four argument texts) is written out in English from the per-language
// text file and sent as one 1024-byte record to the local syslog daemon's
// stream socket; on a high-availability pair it also goes to the peer node
// or into the pair's log database.

#include <stdint.h>

#include "qlib_defs.h"

// The folder of the per-language text files: "<dir><language>/events".
#define KEST_LOG_TEXTS_DIR "/usr/kest/kestsdk/texts/"
#define KEST_LOG_LANGUAGE "enu"
#define KEST_LOG_SYSLOG_SOCKET "/var/run/syslog"
// Every record fills exactly this many bytes on the socket.
#define KEST_LOG_LINE_SIZE 1024

// Categories (index 1 to 7).
#define KEST_LOG_CAT_SYSTEM 1
#define KEST_LOG_CAT_SYSTEM2 2
#define KEST_LOG_CAT_CONNECTION 3
#define KEST_LOG_CAT_CURRENT_CONNECTION 4
#define KEST_LOG_CAT_BACKUP 5
#define KEST_LOG_CAT_USBCOPY 6
#define KEST_LOG_CAT_NETWORK_BACKUP 7

// Levels.
#define KEST_LOG_LEVEL_INFO 1
#define KEST_LOG_LEVEL_WARN 2
#define KEST_LOG_LEVEL_ERR 3

// One record being sent.
typedef struct KEST_LOG_RECORD {
    int32_t facility;  // always 1 (user)
    int32_t severity;  // 6, 4 or 3 by level; -1 for another level
    char *time;        // local time "%Y-%m-%dT%H:%M:%S"
    char *host;
    char *category;  // the category's name
    char *message;   // "user:\ttext"
} KEST_LOG_RECORD;

QLIB_BEGIN_DECLS

// The event's text in the language with the arguments in place of "@1" to
// "@4": a new text the caller frees, or null (no such event, or no text). A
// null or empty argument leaves its placeholder as it is.
char *KESTLogEventTextGet(uint32_t id, const char *szLang, const char *szArg1, const char *szArg2,
                          const char *szArg3, const char *szArg4);
// The time as local time "%Y/%m/%d %H:%M:%S", in one buffer of the process
// that the next call overwrites.
const char *KESTLogTimeFormat(int32_t time);
// Sends the event, in English, as the acting user (USERNAME; root shows as
// SYSTEM). An empty argument shows as a blank. 0, or -1 when the event has
// no text or sending or forwarding it failed; the pair is told also when
// the local daemon is not reached.
int KESTLogSet1(int category, int level, uint32_t id, const char *szArg1, const char *szArg2,
                const char *szArg3, const char *szArg4);
// Sends one text to the local syslog socket: 0 or -1.
int KESTLogSyslogSend(int category, int level, const char *szText);
// Formats the record's line into 1024 bytes (cut when longer, NUL-filled)
// and writes them to the connected socket: 0 or -1.
int KESTLogSyslogSocketWrite(int sock, const KEST_LOG_RECORD *pRecord);

QLIB_END_DECLS

#endif
