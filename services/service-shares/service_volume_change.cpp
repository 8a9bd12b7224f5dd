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
#include "tree_copied.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

constexpr uid_t kOwner = 1024;
constexpr gid_t kGroup = 100;

// A database folder onto another internal volume: copied into the new
// volume's "@tmp", renamed into place, and the source removed after, as far
// as it is what the copy took (tree_copied.h). "@tmp"
// is everyone's to write, and the folders copied are the service's: every
// one is walked from its parent's descriptor (tree_walk.h), no link
// followed, the work copy made fresh and removed only as the one made.
class ThroughTmp {
public:
    bool Move(const std::string &source, const std::string &destination,
              const std::string &newVolume)
    {
        if (!OpenTmp(newVolume)) {
            return false;
        }
        name_ = kest::base::PathName(destination);
        kest::core::Folder sourceParent;
        kest::core::Folder sourceFolder;
        std::string sourceName;
        // Held from before the copy writes: its sync also reports a
        // writeback that failed during the copy.
        kest::core::FileSystemHold target(newVolume);
        bool moved = kest::core::RemoveTree(tmp_, name_.c_str());
        if (!moved) {
            Failed("rm -rf", kest::base::PathJoin(tmp_.Path(), name_), QLIB_ERR_REMOVE_FAILED);
        }
        if (moved && !Copy(source, &sourceParent, &sourceName, &sourceFolder)) {
            QLIB_ERR_SET(QLIB_ERR_GENERAL);
            QLIB_LOG(LOG_ERR, "%s:%d Execute [cp -a %s %s] failed, %m" QLIB_ERR_FMT, source.c_str(),
                     kest::base::PathJoin(tmp_.Path(), name_).c_str(), QLIB_ERR_ARGS);
            moved = false;
        }
        kest::core::Folder destinationParent;
        std::string destinationName;
        if (moved &&
            (!kest::core::OpenTreeParent(destination, &destinationParent, &destinationName) ||
             !tmp_.Rename(name_.c_str(), destinationParent, destinationName.c_str(), 0))) {
            QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_GENERAL));
            QLIB_LOG(LOG_ERR, "%s:%d Rename from %s to %s failed, %m",
                     kest::base::PathJoin(tmp_.Path(), name_).c_str(), destination.c_str());
            moved = false;
        }
        // The copy, in its place, is on its medium before the source goes; a
        // copy that is not stays beside the source.
        if (moved && (!target.Sync() || !destinationParent.Sync())) {
            int error = errno;
            QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_WRITE_FAILED));
            QLIB_LOG(LOG_ERR, "%s:%d Sync of %s failed, reason=[(%d)%s]", destination.c_str(),
                     error, strerror(error));
            return false;
        }
        if (moved && KESTVolumeIsWritable(source.c_str()) == 1) {
            // Only what the copy took: what a user put there meanwhile stays.
            if (!copied_.RemoveSource(sourceParent, sourceName.c_str(), sourceFolder.Id())) {
                Failed("rm -rf", source, QLIB_ERR_REMOVE_FAILED);
            }
        }
        if (!moved && copy_.Valid()) {
            const kest::core::NodeId id = copy_.Id();
            if (!kest::core::RemoveTree(tmp_, name_.c_str(), &id)) {
                Failed("rm -rf", kest::base::PathJoin(tmp_.Path(), name_), QLIB_ERR_REMOVE_FAILED);
            }
        }
        return moved;
    }

private:
    static void Failed(const char *tool, const std::string &path, int code)
    {
        QLIB_ERR_SET(code);
        QLIB_LOG(LOG_ERR, "%s:%d Execute [%s %s] failed, %m" QLIB_ERR_FMT, tool, path.c_str(),
                 QLIB_ERR_ARGS);
    }

    // The new volume's "@tmp", made (0777, whatever the umask) when missing.
    bool OpenTmp(const std::string &newVolume)
    {
        kest::core::Folder volume;
        if (kest::core::OpenTreeFolder(newVolume, &volume)) {
            struct stat st;
            if (volume.StatChild("@tmp", &st) && S_ISDIR(st.st_mode)) {
                if (volume.OpenFolderAs("@tmp", kest::core::NodeIdOf(st), &tmp_)) {
                    return true;
                }
            } else if (volume.MakeFolder("@tmp", 0777, &tmp_) && fchmod(tmp_.Fd(), 0777) == 0) {
                return true;
            }
        }
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 0, QLIB_ERR_MKDIR_FAILED));
        QLIB_LOG(LOG_ERR, "%s:%d mkdir tmp dir failed [%s], %m", (newVolume + "/@tmp").c_str());
        return false;
    }

    // The source's tree into a fresh work copy of the same name in "@tmp",
    // as "cp -a" makes one: owners, modes, times, links as links.
    bool Copy(const std::string &source, kest::core::Folder *parent, std::string *name,
              kest::core::Folder *folder)
    {
        struct stat st;
        kest::core::TreeCopy how;
        // The file system's sync after the copy makes it durable.
        how.sync = false;
        how.othersFail = false;
        copied_.Watch(&how);
        return kest::core::OpenTreeParent(source, parent, name) &&
               parent->StatChild(name->c_str(), &st) && S_ISDIR(st.st_mode) &&
               parent->OpenFolderAs(name->c_str(), kest::core::NodeIdOf(st), folder) &&
               tmp_.MakeFolder(name_.c_str(), 0700, &copy_) &&
               kest::core::CopyTree(*folder, copy_, how) &&
               kest::core::FinishFolderCopy(*folder, copy_);
    }

    kest::core::Folder tmp_;
    kest::core::Folder copy_;
    kest::core::CopiedEntries copied_;
    std::string name_;
};

// A move that did not arrive leaves the destination as it was: what was put
// aside beside it comes back while nothing else stands at the name, renamed
// in the folder that holds both, by its descriptor.
void RestorePutAside(const char *aside, const std::string &destination)
{
    kest::core::Folder folder;
    std::string name;
    if (!kest::core::OpenTreeParent(destination, &folder, &name) ||
        !folder.Rename(kest::base::PathName(aside).c_str(), folder, name.c_str(),
                       RENAME_NOREPLACE)) {
        if (errno != EEXIST) {
            QLIB_LOG(LOG_ERR, "%s:%d Rename from %s to %s failed, %m", aside, destination.c_str());
        }
        return;
    }
    KESTEARename(aside, destination.c_str(), -1, nullptr);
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
        std::string parentPath = kest::base::PathJoin(newVolume, parent);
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
    std::string destination = kest::base::PathJoin(newVolume, inner);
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
        if (!ThroughTmp().Move(source, destination, newVolume)) {
            QLIB_LOG(LOG_ERR, "%s:%d change database volume from %s to %s failed.", source.c_str(),
                     destination.c_str());
            rc = -1;
        }
    } else {
        rc = KESTShareMove(source.c_str(), destination.c_str(), KEST_SHARE_MOVE_ALL, nullptr);
    }
    if (rc != 0 && aside[0] != '\0') {
        RestorePutAside(aside, destination);
    }
    return rc;
}
