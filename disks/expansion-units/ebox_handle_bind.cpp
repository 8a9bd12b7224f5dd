/*
 * Builds a host's GPIO and info file paths and ties a handle to them, to the host number and to
 * the semaphore.
 */
#include "ebox_handle_bind.h"

#include <cstdio>

#include "qlib_log.h"

namespace kest::disks::ebox {

namespace {

bool FitsPath(const std::string &path)
{
    // Strictly less, which leaves room for the terminating zero.
    return path.size() < KEST_EBOX_PATH_MAX;
}

}  // namespace

std::string HostInfoPath(const char *szHostDir)
{
    std::string gpio = std::string(szHostDir) + KEST_EBOX_GPIO_FILE;
    std::string info = std::string(szHostDir) + KEST_EBOX_INFO_FILE;
    // Both paths are tested though one is returned, so an empty result covers either being too
    // long.
    return FitsPath(gpio) && FitsPath(info) ? info : std::string();
}

bool HandleBind(KEST_EBOX_HANDLE *pHandle, const char *szHostDir, unsigned int hostNum)
{
    std::string info = HostInfoPath(szHostDir);
    if (info.empty()) {
        return false;
    }
    snprintf(pHandle->szGpioPath, sizeof pHandle->szGpioPath, "%s%s", szHostDir,
             KEST_EBOX_GPIO_FILE);
    snprintf(pHandle->szInfoPath, sizeof pHandle->szInfoPath, "%s", info.c_str());
    pHandle->hostNum = hostNum;
    int semId = -1;
    if (KESTEBox3xxxSemGet(pHandle, &semId)) {
        pHandle->semId = semId;
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d init public member Semid fail\n");
        // With -1 stored, SemOp tries to obtain the set again.
        pHandle->semId = -1;
    }
    return true;
}

}  // namespace kest::disks::ebox
