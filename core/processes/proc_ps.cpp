#include "qlib_proc.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "proc_child.h"
#include "qlib_err.h"

namespace {

// The pid at the start of a ps line, or -1 for a line that holds none.
int LeadingPid(const char *line)
{
    const char *digits = line + strspn(line, " \t");
    if (*digits < '0' || *digits > '9') {
        return -1;
    }
    long pid = strtol(digits, nullptr, 10);
    return pid <= INT_MAX ? static_cast<int>(pid) : -1;
}

}  // namespace

int QLIBCPs(const char *szName, int *pPids, int iCapacity)
{
    QLIB_ARG_CHECK_TEXT(nullptr != szName, "((void *)0) != szName", 0, -1);
    QLIB_ARG_CHECK_TEXT(0 <= iCapacity && (nullptr != pPids || 0 == iCapacity),
                        "0 <= iCapacity", iCapacity, -1);

    // A name of our own choosing: a predictable one could be planted.
    char tempPath[] = "/tmp/tempQLIBCPsXXXXXX";
    int fd = mkstemp(tempPath);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    close(fd);
    std::string pattern = kest::core::ShellEscape(szName);
    std::string command = "/bin/ps -Iwww | /bin/grep " + pattern + " > " + tempPath + " 2>&1";
    int ignored = system(command.c_str());  // grep fails when nothing matches
    (void)ignored;

    FILE *out = fopen(tempPath, "re");
    if (out == nullptr) {
        unlink(tempPath);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    // The grep processes see themselves in the list.
    std::string grepSelf = std::string("grep ") + szName;
    std::string grepQuoted = std::string("grep '") + szName + "'";
    int count = 0;
    char *line = nullptr;
    size_t size = 0;
    // Whole lines: a long command line cut in two would count twice.
    while (getline(&line, &size, out) > 0) {
        if (strstr(line, grepSelf.c_str()) != nullptr || strstr(line, grepQuoted.c_str()) != nullptr) {
            continue;
        }
        int pid = LeadingPid(line);
        if (pid < 0) {
            continue;
        }
        if (count < iCapacity) {
            pPids[count] = pid;
        }
        ++count;
    }
    free(line);
    fclose(out);
    unlink(tempPath);
    return count;
}
