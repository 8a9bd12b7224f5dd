/*
 * Looks a DOMAIN\name up in a domain list database and copies the name as stored there into the
 * caller's buffer. The part before the backslash selects the table; the result is 1 when found and
 * 0 when not found or when the query fails.
 */
#include <cstring>
#include <sqlite3.h>
#include <string>

#include "qlib_err.h"
#include "qlib_log.h"
#include "wini_domain_list.h"

int WINIDbCheckDomainUserExist(sqlite3 *pDb, const char *szName, char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(NULL != pDb, 0, -1);
    QLIB_ARG_CHECK(NULL != szName, 0, -1);
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    const char *backslash = strchr(szName, '\\');
    if (backslash == nullptr) {
        return 0;
    }
    // For CORP\amy the table is CORP, but the whole CORP\amy is compared with the Name column,
    // ignoring ASCII case.
    std::string table(szName, static_cast<size_t>(backslash - szName));
    char *sql =
        sqlite3_mprintf("SELECT Name FROM %Q WHERE Name=%Q COLLATE NOCASE", table.c_str(), szName);
    if (sql == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return 0;
    }
    char **rows = nullptr;
    int nRow = 0;
    int nColumn = 0;
    char *error = nullptr;
    int rc = sqlite3_get_table(pDb, sql, &rows, &nRow, &nColumn, &error);
    sqlite3_free(sql);
    int found = 0;
    if (rc != SQLITE_OK) {
        QLIB_LOG(LOG_ERR, "%s:%d get table error: %s\n",
                 error != nullptr ? error : sqlite3_errstr(rc));
    } else if (nRow < 1 || rows[nColumn] == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_USER_NOT_FOUND);
    } else {
        // sqlite3_get_table puts the column headings first, so the first row's value is at
        // rows[nColumn]. A name longer than the buffer is cut to cbBuf - 1 bytes.
        strncpy(szBuf, rows[nColumn], static_cast<size_t>(cbBuf) - 1);
        szBuf[cbBuf - 1] = '\0';
        found = 1;
    }
    sqlite3_free(error);
    sqlite3_free_table(rows);
    return found;
}
