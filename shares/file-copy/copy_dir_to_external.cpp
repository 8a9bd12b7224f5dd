#include <cstring>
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
#include "share-changes/share_folder.h"
#include "share-changes/share_set_steps.h"

namespace {

using namespace kest::shares;

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The copy into "@tmp" beside the destination, with what was saved in the
// source meanwhile. 0 or -1 (the code set).
int CopyToStaging(const char *szSrc, const std::string &staging, const std::string &copy,
                  const KEST_COPY_OPTION *pOption, copy::CopiedFiles *copied)
{
    // "@tmp" is shared with parked shares and other moves: only our own
    // copy is cleared.
    if (ShareSetDestFolder(staging.c_str(), 1, 0777) != 0) {
        QLIB_ERR_SET(QLIB_ERR_MKDIR_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to mkdir = %s, kesterr=[0x%04X]", staging.c_str(),
                 QLIBCErrGet());
        return -1;
    }
    if (SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE) < 0 || Exists(copy)) {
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
    kest::core::FileSystemHold target(staging);
    if (copy::CopyDirectoryFresh(szSrc, copy.c_str(), &option, copied) != 0 ||
        !copy::CarryChanges(szSrc, copy, copied)) {
        SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE);
        QLIB_ERR_SET(QLIB_ERR_COPY_FAILED);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to copy share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szSrc, copy.c_str(), QLIBCErrGet());
        return -1;
    }
    if (!copy::CopyDurable(target, copy)) {
        kest::core::ErrKeeper keep;
        SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE);
        return -1;
    }
    return 0;
}

// An older copy in the destination's place (a service moved away and back)
// is put aside, never emptied. 0 or -1 (the code set).
int ClearPlace(const char *szDst, std::string *aside)
{
    char name[KEST_COPY_NAME_MAX];
    if (KESTFolderPutAside(szDst, name, sizeof name) < 0) {
        return -1;
    }
    *aside = name;
    // What is left there is an empty folder.
    if (SHAREIRemoveDir(szDst, KEST_SHARE_DIR_REMOVE) < 0 || Exists(szDst)) {
        QLIB_ERR_SET(QLIB_ERR_REMOVE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to clean share at path : %s, kesterr=[0x%04X]", szDst,
                 QLIBCErrGet());
        return -1;
    }
    return 0;
}

// The staged copy into the destination's place. 0 or -1 (the code set).
int PutInPlace(const char *szSrc, const char *szDst, const std::string &copy, int blKeepSource,
               copy::CopiedFiles *copied)
{
    std::string aside;
    if (ClearPlace(szDst, &aside) != 0) {
        return -1;
    }
    if (!copy::PutStagedCopy(copy, szDst, copied, 0777)) {
        QLIB_ERR_SET(QLIB_ERR_MOVE_FAILED);
        QLIB_LOG(LOG_ERR,
                 "%s:%d Failed to change share to other volume:%s, szDestPath:%s, kesterr=[0x%04X]",
                 szSrc, szDst, QLIBCErrGet());
        // The destination as it was.
        if (!aside.empty() && !Exists(szDst) && rename(aside.c_str(), szDst) == 0) {
            KESTEARename(aside.c_str(), szDst, -1, nullptr);
        }
        return -1;
    }
    // The folder's own metadata, made beside the staged copy, follows it.
    KESTEARename(copy.c_str(), szDst, -1, nullptr);
    // Reported done, the copy may be pulled with its disk at once.
    if (!copy::CopyDurable(kest::core::FileSystemHold(szDst), szDst)) {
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
    const std::string staging = kest::base::PathJoin(kest::base::PathFolder(dst), "@tmp");
    const std::string copy = kest::base::PathJoin(staging, name);
    copy::CopiedFiles copied;
    if (CopyToStaging(szSrc, staging, copy, pOption, &copied) != 0) {
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to Copy share's data to @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
            szSrc, szDst, static_cast<unsigned>(QLIBCErrGet()));
        return -1;
    }
    if (PutInPlace(szSrc, szDst, copy, blKeepSource, &copied) != 0) {
        {
            kest::core::ErrKeeper keep;
            SHAREIRemoveDir(copy.c_str(), KEST_SHARE_DIR_REMOVE);
        }
        if (Exists(copy)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to remove the dir which path = %s and type = [0]",
                     copy.c_str());
        }
        QLIB_LOG(
            LOG_ERR,
            "%s:%d Failed to move share's data from @tmp: oldpath = %s , newpath = %s, errno=0x%X\n",
            szSrc, szDst, static_cast<unsigned>(QLIBCErrGet()));
        return -1;
    }
    return 0;
}
