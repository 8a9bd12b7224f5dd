#include <fcntl.h>
#include <unistd.h>

#include "kest_ea_copy.h"
#include "plat_vendor_file.h"

int EASetArchiveBit(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    int fd = open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    int rc = PlatSmbFcntl(fd, F_SETSMB_ARCHIVE);
    close(fd);
    return rc;
}
