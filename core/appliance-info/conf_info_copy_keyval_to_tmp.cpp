#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "conf_info_tmp_path.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"

int QLIBCINFOCopyKeyValToTmp(const char *szKey)
{
    char temp[64];
    char target[64];
    if (!kest::core::ConfInfoTmpPath(temp, "/tmp/%s.tmp", szKey) ||
        !kest::core::ConfInfoTmpPath(target, "/tmp/%s", szKey)) {
        return -1;
    }
    char value[64];
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, szKey, value, sizeof value, 0) <= 0) {
        return -1;
    }
    // /tmp is everyone's: only a fresh file of our own is written, never one
    // (or a link) someone left under that name.
    if (unlink(temp) != 0 && errno != ENOENT) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to create/truncate file %s", temp);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to create/truncate file %s", temp);
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    size_t length = strlen(value);
    bool written = write(fd, value, length) == static_cast<ssize_t>(length);
    written = close(fd) == 0 && written;
    if (!written) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write %s to file %s", value, temp);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        unlink(temp);
        return -1;
    }
    if (rename(temp, target) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to rename %s to %s", temp, target);
        QLIB_ERR_SET(QLIB_ERR_RENAME_FAILED);
        unlink(temp);
        return -1;
    }
    return 0;
}
