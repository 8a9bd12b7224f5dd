#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "conf_info_tmp_path.h"
#include "file_io.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "shared_names.h"

namespace {

// The value as the publisher takes it from the system settings (64 bytes),
// published again; cut to the buffer as a read of the file would be.
int SettingFromSource(const char *szKey, char *szBuf, int cbBuf)
{
    char value[64];
    if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, szKey, value, sizeof value, 0) <= 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    QLIBCINFOCopyKeyValToTmp(szKey);
    snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", value);
    return 0;
}

}  // namespace

int QLIBCINFOGetKeyValFromTmp(const char *szKey, char *szBuf, int cbBuf)
{
    if (szKey == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[64];
    if (!kest::core::ConfInfoTmpPath(path, QLIB_INFO_TMP_PREFIX "%s", szKey)) {
        return -1;
    }
    // Anyone may lay a file at the name first: only the one root published
    // is read; anything else is the setting read at its source and published
    // again, which puts it aside.
    int fd = kest::core::OpenSharedRead(path);
    if (fd < 0 && errno == EPERM) {
        return SettingFromSource(szKey, szBuf, cbBuf);
    }
    FILE *in = fd < 0 ? nullptr : fdopen(fd, "r");
    if (in == nullptr) {
        if (fd >= 0) {
            close(fd);
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    if (fgets(szBuf, cbBuf, in) == nullptr) {
        szBuf[0] = '\0';
    }
    fclose(in);
    return 0;
}
