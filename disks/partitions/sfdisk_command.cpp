#include "sfdisk_line.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>
#include <vector>

#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace kest::disks {

namespace {

// The file a redirection sends output to, opened for it; -1 with the error
// state set.
int OpenOutput(const std::string &path, bool append)
{
    int fd = -1;
    if (path == "/dev/null") {
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else if (append) {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    } else {
        // Made afresh: whatever was there, a link included, is replaced.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to remove %s, errno=%m", path.c_str());
        }
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open %s, errno=%m", path.c_str());
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
    }
    return fd;
}

}  // namespace

std::string SfdiskLine(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        vsnprintf(&line[0], line.size() + 1, format, again);
    }
    va_end(again);
    return line;
}

int SfdiskRun(const std::string &line)
{
    const size_t redirect = line.find('>');
    std::istringstream command(line.substr(0, redirect));
    std::vector<std::string> words;
    for (std::string word; command >> word;) {
        words.push_back(word);
    }
    if (words.empty() || redirect == std::string::npos) {
        return -1;
    }
    const bool append = line.compare(redirect, 2, ">>") == 0;
    std::istringstream target(line.substr(redirect + (append ? 2 : 1)));
    std::string path;
    target >> path;

    int fd = OpenOutput(path, append);
    if (fd < 0) {
        return -1;
    }
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    int status = QLIBCProcExecvOutput(argv[0], argv.data(), fd);
    close(fd);
    return status;
}

bool SfdiskRunLogged(const std::string &line, const char *file, int lineNo)
{
    int status = SfdiskRun(line);
    if (status != 0) {
        QLIBCLog(LOG_ERR, "%s:%d Failed to [%s], err=%d", file, lineNo, line.c_str(), status);
        QLIBCErrSet(QLIB_ERR_OPERATION_FAILED, file, lineNo);
    }
    return status == 0;
}

bool SfdiskDiskCheck(const char *disk, const char *file, int line)
{
    bool plain = disk != nullptr && strncmp(disk, "/dev/", 5) == 0 && disk[5] != '\0';
    for (const char *p = plain ? disk + 5 : ""; *p != '\0'; ++p) {
        plain = plain && isalpha(static_cast<unsigned char>(*p));
    }
    if (!plain) {
        QLIBCLog(LOG_ERR, "%s:%d Bad parameters", file, line);
        QLIBCErrSet(QLIB_ERR_BAD_PARAMETER, file, line);
    }
    return plain;
}

}  // namespace kest::disks
