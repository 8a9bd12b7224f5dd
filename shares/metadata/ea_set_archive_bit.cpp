#include <fcntl.h>
#include <unistd.h>

#include "kest_ea_copy.h"
#include "plat_vendor_file.h"
#include "tree_walk.h"

int EASetArchiveBit(const char *szPath)
{
    if (szPath == nullptr) {
        return -1;
    }
    // The path may lead through a share's folders, which their users can
    // swap for a link to any file of root's.
    int fd = kest::core::OpenNoLinks(szPath, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    int rc = PlatSmbFcntl(fd, F_SETSMB_ARCHIVE);
    close(fd);
    return rc;
}
