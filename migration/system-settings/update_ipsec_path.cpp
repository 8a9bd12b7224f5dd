#include <cstdio>
#include <cstdlib>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"

namespace {

// The paths are the step's own constants: nothing of a file reaches the
// command lines.
void Run(const char *format, const char *first, const char *second = nullptr)
{
    char command[512];
    snprintf(command, sizeof command, format, first, second);
    (void)system(command);
}

// A folder already in its new place wins; else the old one moves there.
void MoveFolder(const char *oldPath, const char *newPath)
{
    if (QLIBCFileCheckDir(newPath) == 1) {
        Run("/bin/rm -rf %s", oldPath);
    } else if (QLIBCFileCheckDir(oldPath) == 1) {
        Run("/bin/mv %s %s", oldPath, newPath);
    }
}

}  // namespace

int UpdateIpsecPath(void)
{
    if (QLIBCFileExist("/usr/sbin/ipsec") == 1) {
        Run("/bin/rm -rf %s", "/usr/local/sbin/ipsec");
    } else if (QLIBCFileExist("/usr/local/sbin/ipsec") == 1) {
        Run("/bin/mv %s %s", "/usr/local/sbin/ipsec", "/usr/sbin/ipsec");
    }
    if (QLIBCFileCheckDir("/usr/kest/ipsec") != 1) {
        Run("/bin/mkdir -p %s", "/usr/kest/ipsec");
    }
    MoveFolder("/usr/local/lib/ipsec", "/usr/kest/ipsec/lib");
    MoveFolder("/usr/local/libexec/ipsec", "/usr/kest/ipsec/libexec");
    return 0;
}
