#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_ha.h"
#include "qlib_file.h"

int KESTHAIsRunning(void)
{
    if (QLIBCFileExist(KEST_HA_RUNNING_MARKER) == 1) {
        return 1;
    }
    // Anything at the name answers, a link included: it is never written through.
    struct stat st;
    if (lstat(KEST_HA_NOT_RUNNING_MARKER, &st) == 0) {
        return 0;
    }
    if (QLIBCFileCheckKeyValue("/etc.defaults/kestinfo.conf", "support_ha", "yes", 0) == 1 &&
        QLIBCFileCheckKeyValue("/etc/kestinfo.conf", "runha", "yes", 0) == 1) {
        return 1;
    }
    // Later calls, of every process, stop at the marker.
    int fd = open(KEST_HA_NOT_RUNNING_MARKER, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0644);
    if (fd >= 0) {
        close(fd);
    }
    return 0;
}
