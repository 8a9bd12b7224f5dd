#include <cstring>
#include <unistd.h>

#include "kest_ha.h"
#include "qlib_proc.h"

namespace {

// The storage web handlers; the kernel keeps at most 15 characters of a
// process name, so a name counts when it begins one of them.
const char *const kStorageHandlers[] = {
    "iscsi.cgi",        "iscsihandler.cgi",   "poolhandler.cgi",
    "sparehandler.cgi", "storagehandler.cgi", "volumehandler.cgi",
};

}  // namespace

int KESTHAIsStorageHandler(void)
{
    if (KESTHAIsRunning() != 1) {
        return 0;
    }
    QLIBPROCINFO *info = nullptr;
    if (QLIBCProcGetByPid(getpid(), &info) != 0) {
        return 0;
    }
    size_t length = strlen(info->szName);
    int handler = 0;
    for (const char *name : kStorageHandlers) {
        if (strncmp(name, info->szName, length) == 0) {
            handler = 1;
            break;
        }
    }
    QLIBCProcInfoFree(info);
    return handler;
}
