/*
 * Formats a record as one syslog line with its priority in front and sends it over a connected
 * socket.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

#include "kest_log.h"
#include "qlib_log.h"

int KESTLogSyslogSocketWrite(int sock, const KEST_LOG_RECORD *pRecord)
{
    if (pRecord == nullptr || pRecord->time == nullptr || pRecord->category == nullptr ||
        pRecord->message == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char line[KEST_LOG_LINE_SIZE] = {};
    // Facility 1 with LOG_ERR (3) gives 1 * 8 + 3, so the line starts with <11>.
    snprintf(line, sizeof line, "<%i>%s %s %s", pRecord->facility * 8 + pRecord->severity,
             pRecord->time, pRecord->category, pRecord->message);
    // The whole zero-padded buffer goes out, so a shorter send counts as failure. MSG_NOSIGNAL
    // turns a closed peer into an error here instead of a SIGPIPE.
    if (send(sock, line, sizeof line, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof line)) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to send syslog message to socket: %s", strerror(errno));
        return -1;
    }
    return 0;
}
