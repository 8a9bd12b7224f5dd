#include "qlib_proc.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <signal.h>
#include <unistd.h>

#include "file_handles.h"
#include "file_io.h"
#include "file_trust.h"
#include "qlib_err.h"
#include "unique_fd.h"

int QLIBCProcPidFileWrite(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    // Pid files lie in /tmp and /var/run: never written through a link or
    // into a file someone else left there.
    kest::base::UniqueFd fd(kest::core::OpenOwnedOrNew(szPath, O_WRONLY | O_TRUNC, 0644));
    if (!fd.Valid()) {
        return -1;
    }
    std::string text = std::to_string(static_cast<unsigned>(getpid())) + "\n";
    return kest::core::WriteAll(fd.Get(), text) ? 0 : -1;
}

int QLIBCProcPidFileRead(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    // In /tmp only root's own pid file names a process.
    FILE *file = kest::core::FopenToRead(szPath);
    if (file == nullptr) {
        return -1;
    }
    char text[32] = {};
    size_t size = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[size] = '\0';
    // Anything but a plain pid reads as none: "-1" or 4294967295 must not
    // come back as -1, which kill takes for every process.
    const char *digits = text + strspn(text, " \t\n");
    if (*digits < '0' || *digits > '9') {
        return 0;
    }
    errno = 0;
    unsigned long pid = strtoul(digits, nullptr, 10);
    return errno == 0 && pid <= INT_MAX ? static_cast<int>(pid) : 0;
}

int QLIBCProcSignalByPidFile(const char *szPath, int sig)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szPath, "((void *)0) != szPath", 0, -1);
    QLIB_ARG_CHECK(0 <= sig, sig, -1);
    int pid = QLIBCProcPidFileRead(szPath);
    if (pid <= 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    if (kill(pid, sig) != 0) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}

int QLIBCProcIsAliveByPidFile(const char *szPath)
{
    return QLIBCProcSignalByPidFile(szPath, 0) == 0 ? 1 : 0;
}
