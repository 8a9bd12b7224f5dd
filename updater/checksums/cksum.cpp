#include <cstdio>
#include <string>

#include "commands/command.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_patch.h"

namespace {
constexpr const char *kCksum = "/usr/bin/cksum";
}  // namespace

int UPDTCksum(const char *path, char *crc, char *size)
{
    if (path == nullptr || crc == nullptr || size == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    crc[0] = '\0';
    size[0] = '\0';
    // The path goes to the program as it is, never through a shell.
    std::string output;
    int status = kest::updater::Run({kCksum, path}, -1, &output).ExitCode();
    // A checksum that could not be read is no checksum: comparing two of
    // them would find them equal.
    if (status != 0 || sscanf(output.c_str(), "%15s %15s", crc, size) != 2) {
        crc[0] = '\0';
        size[0] = '\0';
        QLIBCLog(LOG_ERR, "Fail to get checksum of %s\n", path);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
