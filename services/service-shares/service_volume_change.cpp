#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_sync.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "kest_service_share.h"
#include "kest_share.h"
#include "kest_share_change.h"
#include "kest_volume_list.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_proc.h"

namespace {

constexpr uid_t kOwner = 1024;
constexpr gid_t kGroup = 100;

// Runs a file tool and waits: true when it exited 0.
bool Run(const char *tool, const char *option, const std::string &first,
         const std::string &second = "")
{
    return QLIBCProcExec(tool, option, first.c_str(), second.empty() ? nullptr : second.c_str(),
                         nullptr) == 0;
}

bool Remove(const std::string &path)
{
    if (!Run("/bin/rm", "-rf", path)) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Execute [rm -rf %s] failed, %m" QLIB_ERR_FMT, path.c_str(),
                 QLIB_ERR_ARGS);
        return false;
    }
    return true;
}

// A database folder onto another internal volume: copied into the new
// volume's "@tmp", renamed into place, and the source removed after.
bool MoveThroughTmp(const std::string &source, const std::string &destination,
                    const std::string &newVolume)
{
    std::string tmp = newVolume + "/@tmp";
    struct stat st;
    if (stat(tmp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        mode_t mask = umask(0);
        int made = mkdir(tmp.c_str(), 0777);
        umask(mask);
        if (made != 0) {
            QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_MKDIR_FAILED));
            QLIB_LOG(LOG_ERR, "%s:%d mkdir tmp dir failed [%s], %m", tmp.c_str());
            return false;
        }
    }
    std::string work = kest::base::PathJoin(tmp, kest::base::PathName(destination));
    // Held from before the copy writes: its sync also reports a writeback
    // that failed during the copy.
    kest::core::FileSystemHold target(tmp);
    bool moved = Remove(work);
    if (moved && !Run("/bin/cp", "-a", source, work)) {
        QLIB_ERR_SET(QLIB_ERR_GENERAL);
        QLIB_LOG(LOG_ERR, "%s:%d Execute [cp -a %s %s] failed, %m" QLIB_ERR_FMT, source.c_str(),
                 work.c_str(), QLIB_ERR_ARGS);
        moved = false;
    }
    if (moved && rename(work.c_str(), destination.c_str()) != 0) {
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_GENERAL));
        QLIB_LOG(LOG_ERR, "%s:%d Rename from %s to %s failed, %m", work.c_str(),
                 destination.c_str());
        moved = false;
    }
    // The copy, in its place, is on its medium before the source goes; a
    // copy that is not stays beside the source.
    if (moved && !target.Sync()) {
        int error = errno;
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
        QLIB_LOG(LOG_ERR, "%s:%d Sync of %s failed, reason=[(%d)%s]", destination.c_str(), error,
                 strerror(error));
        return false;
    }
    if (moved && KESTVolumeIsWritable(source.c_str()) == 1) {
        Remove(source);
    }
    if (!moved && access(work.c_str(), F_OK) == 0) {
        Remove(work);
    }
    return moved;
}

}  // namespace

int KESTServiceVolumeChange(const KEST_SERVICE_SETTING *pSetting, const char *szNewVolume)
{
    if (pSetting == nullptr || szNewVolume == nullptr || szNewVolume[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (pSetting->share_type == KEST_SERVICE_SHARE) {
        return 0;  // shares move with the share operations
    }
    const std::string newVolume = szNewVolume;
    const std::string oldVolume = pSetting->volume;
    std::string folder = std::string("@") + pSetting->name;
    std::string parent;
    if (pSetting->share_type == KEST_SERVICE_DATABASE_FOLDER) {
        folder = pSetting->name;
        parent = "@database";
        std::string parentPath = newVolume + "/" + parent;
        if (KESTFSMkdirP(parentPath.c_str(), nullptr, 0, kOwner, kGroup, 0755) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to prepare dir [%s] " QLIB_ERR_FMT, parentPath.c_str(),
                     QLIB_ERR_ARGS);
            return -1;
        }
    }
    if (CheckTargetFolderSize(folder.c_str(), parent.empty() ? nullptr : parent.c_str(),
                              oldVolume.c_str(), szNewVolume) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to get check free space. [Volume %s] ", szNewVolume);
        QLIB_ERR_SET(QLIB_ERR_NOT_ENOUGH_SPACE);
        return -1;
    }
    std::string inner = parent.empty() ? folder : parent + "/" + folder;
    std::string source = oldVolume + "/" + inner;
    std::string destination = newVolume + "/" + inner;
    KEST_VOLUME_NUM volume;
    if (KESTVolumePathNumParse(szNewVolume, &volume) < 1) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to check volume type: newpath = %s " QLIB_ERR_FMT,
                 szNewVolume, QLIB_ERR_ARGS);
        return -1;
    }
    if (KESTShareCheckFolderState(source.c_str()) != 1) {
        return KESTFSMkdirP(destination.c_str(), nullptr, 0, static_cast<uid_t>(-1),
                            static_cast<gid_t>(-1), static_cast<mode_t>(-1)) == 0
                   ? 0
                   : -1;
    }
    if (volume.type == KEST_VOLUME_USB || volume.type == KEST_VOLUME_SATA) {
        return KESTCopyDirToExternal(source.c_str(), destination.c_str(), nullptr, 0);
    }
    // The service's own folder left there by an earlier move (a service
    // moved away and back) is put aside, never emptied, and the move goes on.
    if (source == destination) {
        return 0;
    }
    char aside[KEST_COPY_NAME_MAX];
    if (KESTFolderPutAside(destination.c_str(), aside, sizeof aside) < 0) {
        return -1;
    }
    int rc = 0;
    if (pSetting->share_type == KEST_SERVICE_DATABASE_FOLDER) {
        if (!MoveThroughTmp(source, destination, newVolume)) {
            QLIB_LOG(LOG_ERR, "%s:%d change database volume from %s to %s failed.", source.c_str(),
                     destination.c_str());
            rc = -1;
        }
    } else {
        rc = KESTShareMove(source.c_str(), destination.c_str(), KEST_SHARE_MOVE_ALL, nullptr);
    }
    // A move that did not arrive leaves the destination as it was.
    struct stat st;
    if (rc != 0 && aside[0] != '\0' && lstat(destination.c_str(), &st) != 0) {
        if (rename(aside, destination.c_str()) == 0) {
            KESTEARename(aside, destination.c_str(), -1, nullptr);
        } else {
            QLIB_LOG(LOG_ERR, "%s:%d Rename from %s to %s failed, %m", aside, destination.c_str());
        }
    }
    return rc;
}
