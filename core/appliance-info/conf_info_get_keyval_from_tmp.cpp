#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "conf_info_tmp_path.h"
#include "file_io.h"
#include "qlib_err.h"
#include "qlib_info.h"

int QLIBCINFOGetKeyValFromTmp(const char *szKey, char *szBuf, int cbBuf)
{
    if (szKey == nullptr || szBuf == nullptr || cbBuf <= 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char path[64];
    if (!kest::core::ConfInfoTmpPath(path, "/tmp/%s", szKey)) {
        return -1;
    }
    // The publisher never makes a link; one found there is not its file.
    int fd = kest::core::OpenNoFollow(path, O_RDONLY);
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
