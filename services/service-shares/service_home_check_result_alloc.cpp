/*
 * Packs a home check result and its two texts into a single block, so one free releases
 * everything. *ppResult must be null or a block from an earlier call, which is then reused or
 * grown.
 */
#include <cstring>

#include "kest_service_home.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_mem.h"

int KESTServiceHomeCheckResultAlloc(KEST_HOME_CHECK_RESULT **ppResult, const QLIBSZHASH *pszConf)
{
    QLIB_ARG_CHECK_TEXT(ppResult != nullptr, "((void *)0) != ppResult", 0, -1);
    QLIB_ARG_CHECK(NULL != pszConf, 0, -1);
    const char *user = QLIBCSzHashGetValue(pszConf, "user name");
    const char *home = QLIBCSzHashGetValue(pszConf, "home path");
    if (user == nullptr || home == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The fixed part as this machine lays it out, then both texts.
    size_t cbUser = strlen(user) + 1;
    size_t cbNeed = sizeof(KEST_HOME_CHECK_RESULT) + cbUser + strlen(home) + 1;
    // The size kept in an old record is the capacity of its block; with no record it is 0.
    size_t cbAlloc = *ppResult != nullptr ? static_cast<size_t>((*ppResult)->size) : 0;
    if (QLIBCCheckAndRealloc(reinterpret_cast<void **>(ppResult), &cbAlloc, cbNeed) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCCheckAndRealloc() failed! " QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    KEST_HOME_CHECK_RESULT *result = *ppResult;
    // The texts start right behind the fixed part: user "ann" takes bytes 0 to 3 there with its
    // terminator, and the home path starts at 4.
    char *texts = reinterpret_cast<char *>(result + 1);
    memset(result, 0, sizeof *result);
    // Written after the memset, which wipes the old value; the next call relies on it.
    result->size = static_cast<int32_t>(cbAlloc);
    result->user_name = texts;
    result->home_path = texts + cbUser;
    memcpy(result->user_name, user, cbUser);
    memcpy(result->home_path, home, strlen(home) + 1);
    return 0;
}
