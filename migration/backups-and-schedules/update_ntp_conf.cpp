#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#include "kest_schedule.h"
#include "kest_time_zone.h"
#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_err.h"
#include "qlib_file.h"

namespace {

constexpr int kLineSize = 128;  // a preferred line of at most 127 characters
constexpr const char *kLocalClock = "server 127.127.1.0 prefer";

// Drops every line holding the key: 0, or -1 (logged by the caller).
int RemoveEvery(const char *key)
{
    int removed;
    while ((removed = QLIBCFileSetLine(KEST_NTP_CONF, key, nullptr, 0)) > 0) {
    }
    return removed < 0 ? -1 : 0;
}

// The line to keep as the one preferred server: the first "prefer" line, or
// the first server line made preferred, or the local clock. False (logged)
// when a line cannot be read or the made line would not fit.
bool PreferredLine(char (&line)[kLineSize])
{
    int found = QLIBCFileGetLine(KEST_NTP_CONF, "prefer", line, sizeof line, 0);
    if (found < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get prefer line in /etc/ntp.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return false;
    }
    if (found > 0) {
        return true;
    }
    char server[kLineSize];
    found = QLIBCFileGetLine(KEST_NTP_CONF, "server", server, sizeof server, 0);
    if (found < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get server line in /etc/ntp.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        return false;
    }
    if (found == 0) {
        snprintf(line, sizeof line, "%s", kLocalClock);
        return true;
    }
    if (snprintf(line, sizeof line, "%s prefer", server) >= static_cast<int>(sizeof line)) {
        MIGRATION_LOG(LOG_ERR, "%s:%d server line in /etc/ntp.conf too long to prefer: %s", server);
        return false;
    }
    return true;
}

}  // namespace

int UpdateNtpConf(void)
{
    if (access(KEST_SCHEDULE_CRONTAB, F_OK) == 0 &&
        KESTCrontabUpdate("/usr/sbin/ntpdate", nullptr, 0) < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove ntpdate in /etc/crontab." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
    }
    if (access(KEST_NTP_CONF, F_OK) != 0) {
        return 0;
    }
    int result = 0;
    // Every such line: removing only the first would leave one more for
    // each later walk.
    for (const char *key : {"logfile", "fudge", "driftfile"}) {
        if (RemoveEvery(key) < 0) {
            MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove %s in /etc/ntp.conf." QLIB_ERR_FMT, key,
                          QLIB_ERR_ARGS);
            result = -1;
        }
    }
    char preferred[kLineSize] = "";
    if (!PreferredLine(preferred)) {
        // Without a line to put back, the server lines stay as they are.
        return -1;
    }
    if (RemoveEvery("server") < 0) {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove server line in /etc/ntp.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        result = -1;
    }
    // No line holds "prefer" any more: the line goes to the end of the file.
    if (KESTTimeConfUpdate("prefer", preferred) < 0) {
        MIGRATION_LOG(LOG_ERR,
                      "%s:%d Failed to insert prefer server in /etc/ntp.conf." QLIB_ERR_FMT,
                      QLIB_ERR_ARGS);
        result = -1;
    }
    if (KESTTimeConfUpdate("includefile /etc/ntp.conf.pool", nullptr) == 0) {
        unlink("/etc/ntp.conf.pool");
    } else {
        MIGRATION_LOG(LOG_ERR, "%s:%d Failed to remove includefile /etc/ntp.conf.pool");
        result = -1;
    }
    return result;
}
