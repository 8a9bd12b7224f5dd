#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "err_keeper.h"
#include "metadata/ea_fs_kind.h"
#include "kest_ea_copy.h"
#include "file_copy_steps.h"
#include "kest_file_copy.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_walk.h"

namespace {

using namespace kest::shares;

// The destination's folder, held for every step, and "@tmp" in it: on a disk
// its users write, any folder below the one held may be swapped for a link.
struct Place {
    kest::core::Folder folder;
    std::string name;  // the destination's in the folder
    std::string path;  // the destination's, for log lines and the metadata
    kest::core::Folder staging;
    std::string copy;  // the staged copy's path, for log lines and the metadata
};

// "@tmp" is shared with parked shares and other moves: kept when it is
// there, made anyone's when it is not; a link or a file in its place is
// refused.
bool OpenStaging(Place *place)
{
    const char *name = "@tmp";
    if (place->folder.OpenFolder(name, &place->staging)) {
        return true;
    }
    if (errno == ENOENT && place->folder.MakeFolder(name, 0777, &place->staging)) {
        if (fchmod(place->staging.Fd(), 0777) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to chmod [%s], reason=[(%d)%m]",
                     place->staging.Path().c_str(), errno);
        }
        return true;
    }
    // Made by another process meanwhile.
    return errno == EEXIST && place->folder.OpenFolder(name, &place->staging);
}

// Our own copy in "@tmp" removed, by the walker: its folders are the users'.
bool RemoveStaged(const Place &place)
{
    struct stat st;
    if (!place.staging.StatChild(place.name.c_str(), &st)) {
        return errno == ENOENT;
    }
    return kest::core::RemoveTree(place.staging, place.name.c_str());
}

// The copy into "@tmp" beside the destination, with what was saved in the
// source meanwhile. 0 or -1 (the code set).
int CopyToStaging(const char *szSrc, Place *place, const KEST_COPY_OPTION *pOption,
                  copy::CopiedFiles *copied)
{
    if (!OpenStaging(place)) {
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir = %s, kesterr=[0x%04X]",
                 place->folder.PathOf("@tmp").c_str(), QLIBCErrGet());
        return -1;
    }
    const std::string &copy = place->copy;
    if (!RemoveStaged(*place)) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]",
                 copy.c_str(), QLIBCErrGet());
        return -1;
    }
    // The source is removed only once the whole copy is in place: the walk
    // copies rather than moves, and any entry that fails or finds its name
    // taken fails the copy.
    KEST_COPY_OPTION option = pOption != nullptr ? *pOption : KEST_COPY_OPTION{};
    option.stopOnError = 1;
    // Held from before the copy writes: its sync also reports a writeback
    // that failed during the copy.
    kest::core::FileSystemHold target(place->staging.Path());
    if (copy::CopyDirectoryFresh(szSrc, copy.c_str(), &option, copied, &place->staging) != 0 ||
        !copy::CarryChanges(szSrc, copy, copied)) {
        RemoveStaged(*place);
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szSrc, copy.c_str(), QLIBCErrGet());
        return -1;
    }
    if (!copy::CopyDurable(target, copy)) {
        kest::core::ErrKeeper keep;
        RemoveStaged(*place);
        return -1;
    }
    return 0;
}

// An older copy in the destination's place (a service moved away and back)
// is put aside, never emptied. 0 or -1 (the code set).
int ClearPlace(const Place &place, std::string *aside)
{
    char name[KEST_COPY_NAME_MAX];
    if (copy::PutAsideAt(place.folder, place.name, place.path, name, sizeof name) < 0) {
        return -1;
    }
    *aside = name;
    // What is left there is an empty folder.
    struct stat st;
    if (place.folder.StatChild(place.name.c_str(), &st) &&
        !place.folder.RemoveEmptyFolder(place.name.c_str(), kest::core::NodeIdOf(st))) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]",
                 place.path.c_str(), QLIBCErrGet());
        return -1;
    }
    return 0;
}

// The staged copy into the destination's place. 0 or -1 (the code set).
int PutInPlace(const char *szSrc, const Place &place, int blKeepSource, copy::CopiedFiles *copied)
{
    const char *szDst = place.path.c_str();
    std::string aside;
    if (ClearPlace(place, &aside) != 0) {
        return -1;
    }
    if (!copy::PutStagedCopyAt(place.staging, place.name, place.folder, place.name, copied, 0777)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to change share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szSrc, szDst, QLIBCErrGet());
        // The destination as it was.
        const std::string asideName = kest::base::PathName(aside);
        if (!aside.empty() && place.folder.Rename(asideName.c_str(), place.folder,
                                                  place.name.c_str(), RENAME_NOREPLACE)) {
            KESTEARename(aside.c_str(), szDst, -1, nullptr);
        }
        return -1;
    }
    // The folder's own metadata, made beside the staged copy, follows it.
    KESTEARename(place.copy.c_str(), szDst, -1, nullptr);
    // Reported done, the copy may be pulled with its disk at once.
    if (!copy::CopyDurable(kest::core::FileSystemHold(place.folder.Path()), szDst)) {
        return -1;
    }
    // As the share folder helper, nothing outside the volumes is removed.
    if (!blKeepSource && strncmp(szSrc, "/volume", 7) == 0 &&
        !copy::RemoveCarried(szSrc, szDst, copied)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path =%s and type = [0]", szSrc);
    }
    return 0;
}

}  // namespace

int KESTCopyDirToExternal(const char *szSrc, const char *szDst, const KEST_COPY_OPTION *pOption,
                          int blKeepSource)
{
    if (szSrc == nullptr || szDst == nullptr || szSrc[0] == '\0' || szDst[0] == '\0') {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Parameters error.");
        return -1;
    }
    std::string dst(szDst);
    const std::string name = kest::base::PathName(dst);
    if (dst.find('/') == std::string::npos || name.empty()) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        QLIB_LOG(LOG_ERR, "%s:%d Parameters error.");
        return -1;
    }
    // A folder is where it is to go: copied onto itself, it would be removed
    // as its own source.
    if (strcmp(szSrc, szDst) == 0) {
        return 0;
    }
    // The chain above the destination's folder is the caller's; below it,
    // nothing is reached by path.
    Place place;
    place.name = name;
    place.path = dst;
    if (!place.folder.OpenRoot(kest::base::PathFolder(dst))) {
        QLIB_ERR_SET(errno == ENOENT ? QLIB_ERR_NO_SUCH_ENTRY : QLIB_ERR_GENERAL);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open the folder of %s, errno=%d", szDst, errno);
        return -1;
    }
    place.copy = kest::base::PathJoin(place.folder.PathOf("@tmp"), name);
    copy::CopiedFiles copied;
    if (CopyToStaging(szSrc, &place, pOption, &copied) != 0) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
            szSrc, szDst, static_cast<unsigned>(QLIBCErrGet()));
        return -1;
    }
    if (PutInPlace(szSrc, place, blKeepSource, &copied) != 0) {
        {
            kest::core::ErrKeeper keep;
            if (!RemoveStaged(place)) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path = %s and type = [0]",
                         place.copy.c_str());
            }
        }
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
            szSrc, szDst, static_cast<unsigned>(QLIBCErrGet()));
        return -1;
    }
    return 0;
}
