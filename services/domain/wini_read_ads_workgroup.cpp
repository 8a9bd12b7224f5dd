/*
 * Reads back the workgroup name from the file that WINIWorkgroup writes as "Workgroup: " and the
 * name. Only the first line counts, and the caller's buffer is written only after the name has
 * passed every check.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "domain_files.h"
#include "domain_parse.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "text_checks.h"
#include "wini.h"

using namespace kest::services;

int WINIReadADSWorkgroup(char *szBuf, int cbBuf)
{
    QLIB_ARG_CHECK(NULL != szBuf && 0 < cbBuf, cbBuf, -1);
    FILE *file = fopen(domain::kWorkgroupFile, "r");
    if (file == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        QLIBCLog(LOG_ERR, "can't open workgroup file (2)\n");
        return -1;
    }
    char line[1024] = "";
    bool read = fgets(line, sizeof line, file) != nullptr;
    // Closed before the result is judged, so that no return below leaves the file open.
    fclose(file);
    if (!read) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) can't get workgroup information\n");
        return -1;
    }
    std::string name;
    if (!domain::WorkgroupOfLine(line, &name)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d) get workgroup fail\n");
        return -1;
    }
    // A line of the right form may still carry no name; that is reported as a general error, not
    // as a bad format.
    if (name.empty()) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        QLIBCLog(LOG_ERR, "can't get workgroup name from file (1)\n");
        return -1;
    }
    // A name that is too long is refused, not cut: a buffer of 128 takes at most 127 characters.
    // ErrWINISmbConfModify1 may write the name into smb.conf, so its text is checked as well.
    if (!domain::TextSafe(name) || name.size() >= static_cast<size_t>(cbBuf)) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        QLIB_LOG(LOG_ERR, "%s:%d refused the workgroup of %s", domain::kWorkgroupFile);
        return -1;
    }
    memcpy(szBuf, name.c_str(), name.size() + 1);
    return 0;
}
