/*
 * Reads which transports the AFP server entry names and returns them as a bit mask, or -1 on
 * failure. KESTAFPNetworkQuery holds a shared lock on the Apple files while Transports parses the
 * first line.
 */
#include <cstdio>
#include <cstring>

#include "kest_afp.h"
#include "qlib_err.h"
#include "qlib_lock.h"
#include "qlib_log.h"
#include "qlib_str.h"

namespace {

// The transports named by the server entry, the first line of afpd.conf:
// "-tcp" as its second word, "-ddp" as its third.
int Transports()
{
    FILE *in = fopen("/usr/kest/etc/afpd.conf", "re");
    if (in == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open /usr/kest/etc/afpd.conf " QLIB_ERR_FMT,
                 QLIB_ERR_ARGS);
        return -1;
    }
    char line[256] = {};
    bool read = fgets(line, sizeof line, in) != nullptr;
    fclose(in);
    PQLIBSZLIST words = QLIBCSzListAlloc(512);
    if (words == nullptr) {
        return -1;
    }
    int result = -1;
    if (read && QLIBCStrTok(line, " \t\n", &words) >= 0 && QLIBCSzListCount(words) >= 3) {
        // A word counts only in its own place: "srv -tcp -noddp" gives KEST_AFP_TCP alone. An
        // entry with neither word in place gives 0, which is not an error.
        result = (strcmp(QLIBCSzListItem(words, 1), "-tcp") == 0 ? KEST_AFP_TCP : 0) |
                 (strcmp(QLIBCSzListItem(words, 2), "-ddp") == 0 ? KEST_AFP_DDP : 0);
    } else {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        QLIB_LOG(LOG_ERR, "%s:%d No server entry in /usr/kest/etc/afpd.conf");
    }
    QLIBCSzListFree(words);
    return result;
}

}  // namespace

int KESTAFPNetworkQuery(void)
{
    if (QLIBCFileLock(QLIB_LOCK_APPLE | QLIB_LOCK_SHARED, 5) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to lock the Apple files " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    // The result is kept until after the unlock, so a failed parse does not leave the lock held.
    int transports = Transports();
    if (QLIBCFileUnlock(QLIB_LOCK_APPLE) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to unlock the Apple files " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    return transports;
}
