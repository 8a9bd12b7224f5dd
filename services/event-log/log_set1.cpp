/*
 * Logs one event: its id and arguments become a text, which goes to syslog and, while the pair is
 * running, to the pair as well. A failed delivery makes the result -1 but does not keep the others
 * from being tried.
 */
#include <cstdlib>

#include "kest_ha.h"
#include "kest_log.h"
#include "kest_user.h"
#include "qlib_log.h"

namespace {

// A missing argument reads as nothing; an empty one as a blank, so that its
// placeholder is replaced rather than shown.
const char *Prepared(const char *arg)
{
    // KESTLogEventTextGet leaves a placeholder standing for an empty argument. With "User @1 from
    // @2" and the first argument "ann", a null second one gives "User ann from @2", while an empty
    // one puts a blank in place of "@2".
    if (arg == nullptr) {
        return "";
    }
    return arg[0] == '\0' ? " " : arg;
}

// The pair's copy of the record, by this node's role: 0 or -1.
int ForwardToPair(int category, int level, const char *text, const char *user)
{
    int result = 0;
    int role = KESTHADlNodeRoleGet();
    // Role 1 writes to the database, role 2 sends to the other node, and role 3 does both; any
    // other role does nothing and returns 0.
    if (role == 1 || role == 3) {
        if (KESTHADlLogMessageWrite(category, level, text, user) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to write syslog to database.");
            result = -1;
        }
    }
    if (role == 2 || role == 3) {
        if (KESTHADlLogMessageSend(category, level, text, user) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to send syslog to remote node.");
            result = -1;
        }
    }
    return result;
}

}  // namespace

int KESTLogSet1(int category, int level, uint32_t id, const char *szArg1, const char *szArg2,
                const char *szArg3, const char *szArg4)
{
    // The text is allocated for this call and must be freed on each way out.
    char *text = KESTLogEventTextGet(id, KEST_LOG_LANGUAGE, Prepared(szArg1), Prepared(szArg2),
                                     Prepared(szArg3), Prepared(szArg4));
    const char *user = KESTUserCurrentNameGet();
    if (text == nullptr || user == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to convert event key.");
        // The text may exist while the user name is missing; free accepts null for the opposite
        // case.
        free(text);
        return -1;
    }
    int result = 0;
    if (KESTLogSyslogSend(category, level, text) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to send syslog to remote server.");
        result = -1;
    }
    if (KESTHAIsRunning() == 1 && ForwardToPair(category, level, text, user) != 0) {
        result = -1;
    }
    free(text);
    return result;
}
