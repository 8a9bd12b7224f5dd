/*
 * Finds the device behind a path: a "/dev/" path is copied as it is, anything else is matched
 * against the mounts whose names begin with "/volume". The first match in mount-table order wins.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kest_fs.h"
#include "mount_table.h"
#include "qlib_err.h"

namespace {

// A device name cut to fit would name another device: it must fit whole.
int CopyDevice(const char *device, char *buf, size_t size)
{
    size_t length = strlen(device);
    // The terminator needs a byte too: "/dev/sda1" has 9 characters and takes a buffer of 10.
    if (length >= size) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    memcpy(buf, device, length + 1);
    return 0;
}

}  // namespace

int KESTFSVolPathToDevPath(const char *szPath, char *szDevPath, size_t cbDevPath)
{
    if (szPath == nullptr || szDevPath == nullptr || cbDevPath == 0) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strncmp(szPath, "/dev/", 5) == 0) {
        return CopyDevice(szPath, szDevPath, cbDevPath);
    }
    char resolved[PATH_MAX];
    // Mount points are compared by name, so links and ".." must be resolved first; the path
    // therefore has to exist.
    if (realpath(szPath, resolved) == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    kest::disks::MountTable table;
    if (!table.IsOpen()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    while (const mntent *entry = table.Next()) {
        if (strncmp(entry->mnt_dir, "/volume", 7) == 0 &&
            kest::disks::PathIsAtOrBelow(resolved, entry->mnt_dir, strlen(entry->mnt_dir))) {
            return CopyDevice(entry->mnt_fsname, szDevPath, cbDevPath);
        }
    }
    return -1;
}
