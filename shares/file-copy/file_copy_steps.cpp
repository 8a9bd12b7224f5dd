/*
 * Steps shared by the file copies: default options, the file system type, a name fit for FAT, and
 * the source's metadata put on the destination. FSTypeOf and FatPath report failure through their
 * results. The metadata steps return nothing and only log, so a copy whose owner, attributes or
 * times cannot be set still stands. They take the source's metadata from a KESTSTAT filled
 * beforehand and never look at the source again.
 */
#include "file_copy_steps.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "metadata/ea_fs_kind.h"
#include "kest_fs.h"
#include "plat_vendor_file.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_stat.h"

namespace kest::shares::copy {

// Without options the caller gets one shared, zeroed set: no callbacks, overwrite 0, keepOwner 0.
// The reference to a given option lives only as long as the caller's own object.
const KEST_COPY_OPTION &Options(const KEST_COPY_OPTION *pOption)
{
    static const KEST_COPY_OPTION none = {};
    return pOption != nullptr ? *pOption : none;
}

int FSTypeOf(const std::string &path)
{
    int type = KESTGetFSType(path.c_str(), 0);
    if (type < 0) {
        // Saved first, because logging may change errno before the code is chosen from it.
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d failed to statfs %s, reason=[(%d)%m]", path.c_str(), err);
        QLIB_ERR_SET(err == EACCES                                   ? QLIB_ERR_ACCESS_DENIED
                     : err == EIO || err == ENOENT || err == ENOTDIR ? QLIB_ERR_NO_SUCH_ENTRY
                                                                     : QLIB_ERR_GENERAL);
    }
    return type;
}

std::string FatPath(const std::string &path)
{
    char fitted[KEST_COPY_NAME_MAX];
    // An empty result means the name could not be fitted, so callers must test for it before using
    // the path.
    return KESTStrReplaceFATReservedChar(path.c_str(), fitted, sizeof fitted) == 0 ? fitted : "";
}

void SetOwner(int fd, const KESTSTAT &source, const KEST_COPY_OPTION &option)
{
    uid_t uid;
    gid_t gid;
    // Keeping the owner is tried even without root; a refused fchown is then only logged.
    if (option.keepOwner == 1) {
        uid = source.st_uid;
        gid = source.st_gid;
    } else if (geteuid() == 0) {
        // Zero means not given, separately for each id: uid 1000 with gid 0 becomes 1000 with the
        // default group. Root ownership therefore comes only through keepOwner.
        uid = option.uid != 0 ? option.uid : KEST_COPY_DEFAULT_UID;
        gid = option.gid != 0 ? option.gid : KEST_COPY_DEFAULT_GID;
    } else {
        return;
    }
    if (fchown(fd, uid, gid) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to fchown destination to uid=%u, gid=%u, errno=%d/%m",
                 static_cast<unsigned>(uid), static_cast<unsigned>(gid), errno);
    }
}

void CopySmbAttributes(int fd, const KESTSTAT &source, const char *szDst)
{
    // Flags are only ever set: one the source lacks is not cleared on the destination.
    if ((source.st_smb_attr & KEST_SMB_ARCHIVE) && PlatSmbFcntl(fd, F_SETSMB_ARCHIVE) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d F_SETSMB_ARCHIVE(%s): (errno:%d %m)", szDst, errno);
    }
    if ((source.st_smb_attr & KEST_SMB_HIDDEN) && PlatSmbFcntl(fd, F_SETSMB_HIDDEN) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d F_SETSMB_HIDDEN(%s): (errno:%d %m)", szDst, errno);
    }
    if ((source.st_smb_attr & KEST_SMB_SYSTEM) && PlatSmbFcntl(fd, F_SETSMB_SYSTEM) != 0) {
        QLIB_LOG(LOG_DEBUG, "%s:%d F_SETSMB_SYSTEM(%s): (errno:%d %m)", szDst, errno);
    }
}

void CopyTimes(const char *szDst, const KESTSTAT &source, bool asRoot)
{
    uid_t saved = geteuid();
    bool raised = false;
    if (asRoot && saved != 0) {
        if (seteuid(0) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to seteuid to %d(errno:%d %m)", 0, errno);
        } else {
            // Noted only when the switch worked, so the old user is restored just in that case. If
            // it failed, the times are still tried as the current user.
            raised = true;
        }
    }
    QLIBFILETIMES times = {source.st_atim, source.st_mtim, source.st_crtim};
    if (QLIBCFileUTime(szDst, QLIB_UTIME_ACCESS_MODIFY | QLIB_UTIME_CREATION, &times) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d QLIBCFileUTime(%s) (errno:%d %m)", szDst, errno);
    }
    if (raised && seteuid(saved) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to seteuid %d(errno:%d %m)", static_cast<int>(saved),
                 errno);
    }
}

void CopyTimesAt(int fd, const KESTSTAT &source, const char *szDst)
{
    // futimens takes the access time first and the modification time second. Its failure does not
    // stop the creation time from being set below.
    struct timespec times[2] = {};
    times[0].tv_sec = source.st_atim.tv_sec;
    times[0].tv_nsec = static_cast<long>(source.st_atim.tv_nsec);
    times[1].tv_sec = source.st_mtim.tv_sec;
    times[1].tv_nsec = static_cast<long>(source.st_mtim.tv_nsec);
    if (futimens(fd, times) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d futimens(%s) (errno:%d %m)", szDst, errno);
    }
    // The creation time has a call by path only: the descriptor's own path
    // reaches the very file it holds.
    const std::string held = "/proc/self/fd/" + std::to_string(fd);
    if (KESTUtime(held.c_str(), &source.st_crtim) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTUtime(%s) (errno:%d %m)", szDst, errno);
    }
}

}  // namespace kest::shares::copy
