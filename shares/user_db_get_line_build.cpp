/*
 * Fills a database from a text file of accounts, one entry per line, with a key made from the
 * account name and the whole line as value. A failure part way returns -1 but leaves the entries
 * already stored.
 */
#include <cerrno>
#include <cstring>
#include <string>

#include "account_build.h"
#include "account_names.h"
#include "kest_user.h"
#include "qlib_err.h"
#include "qlib_log.h"

int UserDBGetLineBuild(QLIBBDB *pDb, const char *szFile, const char *szSeps)
{
    QLIB_ARG_CHECK(nullptr != pDb, 0, -1);
    QLIB_ARG_CHECK(nullptr != szFile, 0, -1);
    QLIB_ARG_CHECK(nullptr != szSeps, 0, -1);
    kest::shares::LineFile file(szFile);
    if (!file.IsOpen()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    std::string line;
    while (file.Next(line)) {
        if (!line.empty() && line[0] == '#') {
            continue;
        }
        // Any one character of szSeps ends the name: with ":" the line "ann:x:5" gives "ann". A
        // blank line has no separator, so it is logged and skipped.
        size_t end = line.find_first_of(szSeps);
        if (end == std::string::npos) {
            QLIB_LOG(LOG_ERR, "%s:%d %s format error, user name = %s", szFile, line.c_str());
            continue;
        }
        std::string upper;
        if (!kest::shares::UpperName(line.substr(0, end).c_str(), upper) ||
            kest::shares::SetText(pDb, upper, line) != 0) {
            return -1;
        }
    }
    // Next also stops on a read error, and without this test a half-read file would pass as
    // complete.
    if (!file.AtEnd()) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to read the end of the file. errno=%d/%m", errno);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    return 0;
}
