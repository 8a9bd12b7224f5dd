/*
 * Asks lvs for the UUID of one volume and hands the first line of its output to the caller,
 * trimmed.
 */
#include <cstdio>
#include <vector>

#include "kest_lvm.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_str.h"
#include "commands/storage_command.h"

int KESTLvmLvUUIDGet(const char *szLvPath, char *szBuf, int cbBuf)
{
    if (szLvPath == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::storage::CommandOutput lvs({"lvs", "--noheading", "-o", "lv_uuid", szLvPath});
    if (!lvs.Started()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to do 'lvs --noheading -o lv_uuid %s', errno=%m", szLvPath);
        QLIB_ERR_SET(QLIB_ERR_FORK_FAILED);
        return -1;
    }
    std::string line;
    if (lvs.NextLine(line)) {
        // The trimming works in place, so it gets a writable copy with its own terminator. The
        // caller's buffer then receives at most cbBuf - 1 characters of the result.
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        QLIBCStrTrimSpace(text.data(), nullptr);
        snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", text.data());
    }
    return 0;
}
