#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "checksums/cksum_input.h"
#include "commands/command.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_patch.h"

namespace {

constexpr const char *kCksum = "/usr/bin/cksum";

// A checksum that could not be read is no checksum: comparing two of them
// would find them equal.
int NoChecksum(const char *name, char *crc, char *size)
{
    crc[0] = '\0';
    size[0] = '\0';
    QLIBCLog(LOG_ERR, "Fail to get checksum of %s\n", name);
    QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    return -1;
}

int RunCksum(const std::vector<std::string> &words, int inFd, const char *name, char *crc,
             char *size)
{
    std::string output;
    int status = kest::updater::Run(words, -1, &output, inFd).ExitCode();
    if (status != 0 || sscanf(output.c_str(), "%15s %15s", crc, size) != 2) {
        return NoChecksum(name, crc, size);
    }
    return 0;
}

}  // namespace

namespace updt::cksum {

int CksumOfInput(int fd, const char *name, char *crc, char *size)
{
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return NoChecksum(name, crc, size);
    }
    return RunCksum({kCksum}, fd, name, crc, size);
}

}  // namespace updt::cksum

int UPDTCksum(const char *path, char *crc, char *size)
{
    if (path == nullptr || crc == nullptr || size == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The path goes to the program as it is, never through a shell.
    return RunCksum({kCksum, path}, -1, path, crc, size);
}
