/*
 * Moves a share's folder by rename into the temporary folder of its own volume and hands the new
 * path back in the caller's buffer. The part of the path below the volume is rebuilt under the
 * temporary folder with a time suffix. A walk then makes or enters the folders on the way, each
 * held open while the next is reached, and the rename goes from the held parent into the last of
 * them.
 */
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kest_ea_copy.h"
#include "kest_fs.h"
#include "kest_share_change.h"
#include "kest_volume.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

// Takes errno as an argument because the callers log first, and logging may change errno before
// the code is chosen.
int MkdirCode(int err)
{
    return err == ENOSPC  ? QLIB_ERR_NO_SPACE
           : err == EROFS ? QLIB_ERR_READ_ONLY
                          : QLIB_ERR_MKDIR_FAILED;
}

}  // namespace

int KESTShareMove2Tmp(const char *szPath, char *szOut, int cbOut)
{
    QLIB_ARG_CHECK(nullptr != szPath, 0, -1);
    QLIB_ARG_CHECK(nullptr != szOut, 0, -1);
    QLIB_ARG_CHECK(0 < cbOut, cbOut, -1);
    KEST_VOLUME_PATH volume = {};
    if (KESTVolumePathParse(szPath, &volume) != 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_ON_VOLUME);
        return -1;
    }
    const std::string base = volume.szBasePath;
    const std::string tmp = base + "/" KEST_SHARE_TMP_DIR;
    struct stat st;
    // Something other than a folder under this name also leads to mkdir, which then fails with
    // EEXIST and is reported as QLIB_ERR_MKDIR_FAILED.
    if ((stat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) && mkdir(tmp.c_str(), 0777) != 0) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir [%s], errno=%d/%m", tmp.c_str(), err);
        QLIB_ERR_SET(MkdirCode(err));
        return -1;
    }
    // The rest keeps its leading slash: with base "/volume1", "/volume1/a/b" leaves "/a/b", and at
    // time 1700000000 the target ends in "/a/b.1700000000". This relies on the base path being a
    // literal prefix of szPath.
    const std::string below = std::string(szPath).substr(base.size());
    const std::string target =
        tmp + below + "." + std::to_string(static_cast<long long>(time(nullptr)));
    // Equal size is refused too, as the terminating null needs a byte. Checked before the rename,
    // so a moved share's new path is sure to fit.
    if (target.size() >= static_cast<size_t>(cbOut)) {
        QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // A share nested below another folder keeps its place below "@tmp",
    // whose folders anyone may write: each is made or entered from the one
    // above it, never through a link, and the share goes into the last one
    // held.
    kest::core::Folder place;
    if (!place.OpenRoot(tmp)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    const std::string parent = kest::base::PathFolder(target);
    // For a share directly below the volume the parent is the temporary folder itself and the loop
    // does not run. After the last name, at is set past the end to stop it.
    for (size_t at = tmp.size() + 1; at < parent.size() + 1 && parent.size() > tmp.size();) {
        size_t end = parent.find('/', at);
        const std::string name = parent.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? parent.size() + 1 : end + 1;
        if (name.empty()) {
            continue;
        }
        kest::core::Folder next;
        if (place.MakeFolder(name.c_str(), 0777, &next)) {
            // The umask may have cut the mode given at creation. Folders that already stood keep
            // theirs.
            fchmod(next.Fd(), 0777);
        } else if (errno != EEXIST || !place.OpenFolder(name.c_str(), &next)) {
            int err = errno;
            QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir [%s], errno=%d/%m", parent.c_str(), err);
            // ELOOP or ENOTDIR means the name is taken by something that cannot be entered as a
            // folder, so it is not reported as a failed mkdir.
            QLIB_ERR_SET(err == ELOOP || err == ENOTDIR ? QLIB_ERR_MOVE_FAILED : MkdirCode(err));
            return -1;
        }
        place = std::move(next);
    }
    // The folder leaves its own parent held, which may be another share's.
    kest::core::Folder from;
    std::string name;
    if (!kest::core::OpenTreeParent(szPath, &from, &name) ||
        !from.Rename(name.c_str(), place, kest::base::PathName(target).c_str(), 0)) {
        int err = errno;
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rename [%s] to [%s], errno=%d/%m", szPath,
                 target.c_str(), err);
        QLIB_ERR_SET(err == EROFS ? QLIB_ERR_READ_ONLY : QLIB_ERR_MOVE_FAILED);
        return -1;
    }
    // The folder is already renamed here, so a failed EA copy is logged and the move still returns
    // 0.
    if (KESTEACopy(szPath, target.c_str(), 1, 1, -1, -1, 0, 0) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to move the EA of %s to %s." QLIB_ERR_FMT, szPath,
                 target.c_str(), QLIB_ERR_ARGS);
    }
    snprintf(szOut, static_cast<size_t>(cbOut), "%s", target.c_str());
    return 0;
}
