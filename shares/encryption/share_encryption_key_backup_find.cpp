/*
 * Scans a directory for an entry that IsKeyBackupOf accepts for the given name, and copies that
 * entry's bare file name, without the directory, to the caller's buffer. Returns 1 when one is
 * found, 0 when none is, -1 on bad arguments or a directory that cannot be opened.
 */
#include <cstdio>
#include <dirent.h>

#include "kest_share_enc.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "owned_ptr.h"
#include "share_enc_keys.h"

int KESTShareEncryptionKeyBackupFind(const char *szDir, const char *szName, char *szBuf, int cbBuf)
{
    if (szDir == nullptr || szName == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::base::OwnedPtr<DIR, closedir> dir(opendir(szDir));
    if (dir.get() == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d can't open dir [%s]" QLIB_ERR_FMT, szDir, QLIB_ERR_ARGS);
        return -1;
    }
    while (struct dirent *entry = readdir(dir.get())) {
        // The first match ends the scan. readdir promises no order, so with several backups the
        // file system decides which one is returned.
        if (kest::shares::enc::IsKeyBackupOf(entry->d_name, szName)) {
            snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", entry->d_name);
            return 1;
        }
    }
    return 0;
}
