/*
 * Unmounts disc images and network shares at a path, or at and below it, by running kestmount once
 * for each mount point. The mount points are first gathered into a vector of their own, so the
 * mount table is already closed when the unmounting begins and changes it.
 */
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kest_fs.h"
#include "mount_table.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

// Disc images and network shares: the mounts this function takes away.
constexpr int kDetachableKinds = (1 << KEST_FS_CIFS) | (1 << KEST_FS_ISO9660) | (1 << KEST_FS_UDF);
constexpr size_t kPathMax = 4094;

// The mount points of the kinds in mask at the path (every one at or below
// it when recursive), in mount-table order. False when the table is unreadable.
bool Collect(const std::string &path, int mask, int recursive, std::vector<std::string> *out)
{
    kest::disks::MountTable table;
    if (!table.IsOpen()) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    while (const mntent *entry = table.Next()) {
        // An unknown type name has bit 0 and so fails under every mask.
        if ((KESTGetFSBitByName(entry->mnt_type) & mask) == 0) {
            continue;
        }
        // Exactly 1 asks for the whole subtree; other values take the exact comparison, which
        // stops at its first match.
        if (recursive == 1) {
            if (kest::disks::PathIsAtOrBelow(entry->mnt_dir, path.c_str(), path.size())) {
                out->push_back(entry->mnt_dir);
            }
        } else if (path == entry->mnt_dir) {
            out->push_back(entry->mnt_dir);
            break;
        }
    }
    return true;
}

}  // namespace

int KESTFSIsoRemoteUnmount(const char *szPath, int mask, int recursive)
{
    // Tested before the path, so a mask without a detachable kind succeeds even with a null path.
    if ((mask & kDetachableKinds) == 0) {
        return 0;
    }
    if (szPath == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (strlen(szPath) > kPathMax) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::vector<std::string> mountPoints;
    try {
        std::string path = szPath;
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        if (!Collect(path, mask, recursive, &mountPoints)) {
            return -1;
        }
    } catch (const std::bad_alloc &) {
        QLIB_ERR_SET(QLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    for (const std::string &mountPoint : mountPoints) {
        int status = QLIBCProcExec("/usr/kest/bin/kestmount", "--remove", mountPoint.c_str(),
                                   nullptr, nullptr);
        if (status != 0) {
            // A negative status leaves the error code as it stands; a positive one, which is the
            // command's own, gets a code here.
            if (status > 0) {
                QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            }
            QLIB_LOG(LOG_ERR, "%s:%d Fail to umount %s" QLIB_ERR_FMT, mountPoint.c_str(),
                     QLIB_ERR_ARGS);
            // The first failure ends the run; mounts already removed stay removed.
            return -1;
        }
    }
    return 0;
}
