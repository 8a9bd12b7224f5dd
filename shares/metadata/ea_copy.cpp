// Copying or moving a file's attributes, resource fork and per-file folder with it.

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ea_at.h"
#include "ea_fs_kind.h"
#include "ea_index_notify.h"
#include "ea_place.h"
#include "file_sync.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "path_parts.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"

namespace {

using namespace kest::shares;
using kest::core::Folder;

// The source's metadata file that a sidecar conversion read, and whether
// its content reached the destination: the sidecar beside the file, or the
// resource file in its "@eaDir".
struct SourceFile {
    bool known = false;
    bool inEaDir = false;
    std::string name;
    bool copied = false;
};

void LogTooLong(const char *path)
{
    QLIB_LOG(LOG_ERR, "%s:%d filename too long: [%s].", path);
}

// Sidecar to sidecar: 1 go on, 0 or -1 end with that result.
int CopySidecar(const char *szSrc, const char *szDst, const ea::Place &src, const ea::Place &dst,
                int blMove, SourceFile *source)
{
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    if (EAADPath(szSrc, from, sizeof from) != 0 || EAADPath(szDst, to, sizeof to) != 0) {
        if (QLIBCErrGet() != QLIB_ERR_PATH_TOO_LONG) {
            return -1;
        }
        LogTooLong(szSrc);
        LogTooLong(szDst);
        return 0;
    }
    *source = SourceFile{true, false, src.SidecarName()};
    if (!ea::Has(src.Dir(), source->name)) {
        return 1;
    }
    kest::core::FileCopyAt how;
    how.keepOwner = false;
    how.sync = blMove != 0;
    source->copied = kest::core::CopyFileAt(src.Dir(), source->name.c_str(), dst.Dir(),
                                            dst.SidecarName().c_str(), how);
    if (!source->copied) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) Failed to cp -f %s.\n", "KESTEACopy", from);
    }
    return 1;
}

// A sidecar into the destination's resource file.
int SidecarToResource(const char *szSrc, const char *szDst, const ea::Place &src,
                      const ea::Place &dst, SourceFile *source)
{
    char sidecar[KEST_EA_PATH_MAX];
    if (EAADPath(szSrc, sidecar, sizeof sidecar) != 0) {
        if (QLIBCErrGet() != QLIB_ERR_PATH_TOO_LONG) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to generate path." QLIB_ERR_FMT, QLIB_ERR_ARGS);
            return -1;
        }
        LogTooLong(szSrc);
        return 0;
    }
    *source = SourceFile{true, false, src.SidecarName()};
    if (!ea::Has(src.Dir(), source->name)) {
        return 1;
    }
    Folder eaDir;
    char resource[KEST_EA_PATH_MAX];
    if (ea::PrepareDirAt(dst, KEST_EA_TYPE_STREAM, &eaDir) != 0 ||
        EAPath(KEST_EA_TYPE_STREAM, szDst, KEST_EA_RESOURCE, resource, sizeof resource) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to generate path." QLIB_ERR_FMT, QLIB_ERR_ARGS);
        return -1;
    }
    int reason = EACopyAdouble(sidecar, resource, KEST_EA_ADOUBLE_TO_RESOURCE);
    if (reason < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy %s to %s, reason = %d.\n", sidecar, resource,
                 reason);
        return -1;
    }
    source->copied = true;
    return 1;
}

// The source's resource file into the destination's sidecar.
int ResourceToSidecar(const char *szSrc, const char *szDst, const ea::Place &src,
                      SourceFile *source)
{
    int upgraded = EAUpgrade(szSrc, KEST_EA_RESOURCE);
    if (upgraded < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to upgrade %s. KestErr=" QLIB_ERR_FMT, szSrc, QLIB_ERR_ARGS);
        return -1;
    }
    // Without a resource file the stream's attributes still go on.
    if (upgraded == KEST_EA_UPGRADE_NOTHING) {
        return 1;
    }
    char resource[KEST_EA_PATH_MAX];
    char sidecar[KEST_EA_PATH_MAX];
    char fatName[KEST_EA_PATH_MAX];
    if (EAPath(KEST_EA_TYPE_STREAM, szSrc, KEST_EA_RESOURCE, resource, sizeof resource) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Fail to generate path of %s.", szSrc);
        return -1;
    }
    if (EAADPath(szDst, sidecar, sizeof sidecar) != 0) {
        if (QLIBCErrGet() == QLIB_ERR_PATH_TOO_LONG) {
            LogTooLong(szDst);
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d Fail to generate path of %s.", szDst);
        return -1;
    }
    if (KESTStrReplaceFATReservedChar(sidecar, fatName, sizeof fatName) != 0) {
        return -1;
    }
    *source = SourceFile{true, true, src.StreamName(KEST_EA_RESOURCE)};
    int reason = EACopyAdouble(resource, fatName, KEST_EA_ADOUBLE_TO_SIDECAR);
    if (reason < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy %s to %s, reason = %d.", resource, fatName, reason);
        return -1;
    }
    source->copied = true;
    return 1;
}

// The per-file folder's files into the destination's; when moving, each
// source file goes once its copy is on the destination's medium and while it
// is what was copied, and the source's folder once it is empty.
int CopyPerFileFolder(const ea::Place &src, const ea::Place &dst, int blMove)
{
    Folder srcEaDir;
    Folder from;
    int there = src.EaDir(&srcEaDir);
    if (there == 1) {
        there = ea::OpenIfThere(srcEaDir, src.Name(), &from);
    }
    if (there <= 0) {
        return there;
    }
    Folder to;
    if (ea::PrepareDirAt(dst, KEST_EA_TYPE_DIR, &to) != 0) {
        // The source's folder stays: nothing of it arrived.
        QLIB_LOG(LOG_ERR, "%s:%d Failed to prepare %s; %s kept.", dst.Path().c_str(),
                 from.Path().c_str());
        return -1;
    }
    std::vector<std::string> names;
    if (!from.Entries(&names)) {
        return -1;
    }
    bool allMoved = true;
    for (const std::string &name : names) {
        struct stat st;
        if (!ea::Has(from, name, &st) || !S_ISREG(st.st_mode)) {
            continue;
        }
        // Copied even when moving: across volumes a rename would not do, and
        // the copy must be whole on its medium before the source goes.
        struct stat read;
        kest::core::FileCopyAt how;
        how.mode = 0777;
        how.keepOwner = false;
        how.sync = blMove != 0;
        how.read = &read;
        if (!kest::core::CopyFileAt(from, name.c_str(), to, name.c_str(), how)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to cp -f %s. %m", from.PathOf(name.c_str()).c_str());
            allMoved = false;
            continue;
        }
        if (blMove && !kest::core::RemoveFileAsRead(from, name.c_str(), read)) {
            allMoved = false;
        }
    }
    if (blMove && allMoved && !srcEaDir.RemoveEmptyFolder(src.Name().c_str(), from.Id()) &&
        errno != ENOENT) {
        // What was not copied (no regular file) stays with it.
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", from.Path().c_str());
    }
    return 0;
}

// Syncs the entry when it is there: false (logged) when it cannot be.
bool SyncIfThere(const Folder &folder, const std::string &name)
{
    ea::HeldEntry entry;
    if (!entry.Open(folder, name)) {
        return errno == ENOENT;
    }
    if (!kest::core::SyncDescriptor(entry.Fd()) || !folder.Sync()) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s. %m", folder.PathOf(name.c_str()).c_str());
        return false;
    }
    return true;
}

// The destination's converted metadata on its medium, with its names: the
// sidecar (as named and as fitted to FAT), the stream files, and, on HFS+,
// the file whose native attributes took it. False (logged) when one exists
// and cannot be synced.
bool MetadataSynced(const char *szDst, const ea::Place &dst, int dstType)
{
    bool synced = true;
    char path[KEST_EA_PATH_MAX];
    char fitted[KEST_EA_PATH_MAX];
    if (ea::KeepsSidecars(dstType) && EAADPath(szDst, path, sizeof path) == 0) {
        synced = SyncIfThere(dst.Dir(), dst.SidecarName()) && synced;
        if (KESTStrReplaceFATReservedChar(path, fitted, sizeof fitted) == 0 &&
            kest::base::PathName(fitted) != dst.SidecarName()) {
            synced = SyncIfThere(dst.Dir(), kest::base::PathName(fitted)) && synced;
        }
    }
    Folder eaDir;
    int there = dst.EaDir(&eaDir);
    for (const char *stream : {KEST_EA_STREAM, KEST_EA_RESOURCE}) {
        if (there == 1) {
            synced = SyncIfThere(eaDir, dst.StreamName(stream)) && synced;
        }
    }
    if (dstType == KEST_FS_HFSPLUS) {
        synced = SyncIfThere(dst.Dir(), dst.Name()) && synced;
    }
    return synced && there >= 0;
}

// The type of the volume that holds the destination's folder.
int DestinationType(const char *szDst)
{
    std::string folder = ea::FolderOf(szDst);
    if (folder.empty()) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) Failed to strrchr '/' of %s, reason=%s.\n", "KESTEACopy",
                 szDst, strerror(errno));
        return -1;
    }
    int type = KESTGetFSType(folder.c_str(), 1);
    if (type < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) Failed to get fs type of %s.\n", "KESTEACopy", folder.c_str());
    }
    return type;
}

// Whether the source has any metadata kept beside it: all of it lives in
// its folder's "@eaDir" or in its sidecar. Native attributes (HFS+) go with
// the file itself and always count.
bool HasAnyBeside(const ea::Place &src, int srcType)
{
    return srcType == KEST_FS_HFSPLUS || ea::Has(src.Dir(), KEST_EA_DIR) ||
           ea::Has(src.Dir(), src.SidecarName());
}

// The source's files that the conversions to or from sidecars leave behind
// when moving, removed once the destination holds their content.
void RemoveConverted(const char *szSrc, const char *szDst, const ea::Place &src, int srcType,
                     int dstType, int blCopyEADir, bool converted, bool synced,
                     const SourceFile &source)
{
    const bool srcSidecars = ea::KeepsSidecars(srcType);
    const bool dstSidecars = ea::KeepsSidecars(dstType);
    if (srcType == KEST_FS_EXT3 && dstSidecars) {
        int upgraded = EAUpgrade(szSrc, KEST_EA_STREAM);
        Folder eaDir;
        bool hasEaDir = src.EaDir(&eaDir) == 1;
        if (converted && synced && hasEaDir &&
            (upgraded == KEST_EA_UPGRADE_DONE || upgraded == KEST_EA_UPGRADE_CURRENT)) {
            ea::RemoveIfThere(eaDir, src.StreamName(KEST_EA_STREAM));
        } else if (!converted) {
            QLIB_LOG(LOG_ERR, "%s:%d The metadata of %s kept: it did not reach %s.", szSrc, szDst);
        }
        if (!blCopyEADir && converted && synced && hasEaDir &&
            ea::RemoveByTypeAt(src, KEST_EA_TYPE_DIR) != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", src.Path().c_str());
        }
    }
    if (!source.known) {
        return;
    }
    Folder eaDir;
    if (source.inEaDir && src.EaDir(&eaDir) != 1) {
        return;
    }
    const Folder &folder = source.inEaDir ? eaDir : src.Dir();
    if (!ea::Has(folder, source.name)) {
        return;
    }
    const bool sidecarHeldAttributes = srcSidecars && dstType == KEST_FS_EXT3;
    if (!source.copied || (sidecarHeldAttributes && !converted)) {
        QLIB_LOG(LOG_ERR, "%s:%d %s kept: its content did not reach %s.",
                 folder.PathOf(source.name.c_str()).c_str(), szDst);
    } else if (synced && !ea::RemoveIfThere(folder, source.name)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
    }
}

}  // namespace

int KESTEACopy(const char *szSrc, const char *szDst, int blMove, int blCopyEADir, int srcType,
               int dstType, int blFileIndex, int blMediaIndex)
{
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (srcType == -1 && (srcType = KESTGetFSType(szSrc, 1)) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) Failed to get fs type of %s.\n", "KESTEACopy", szSrc);
        return -1;
    }
    if (dstType == -1 && (dstType = DestinationType(szDst)) < 0) {
        return -1;
    }
    // Both folders reached once, no link of a user's followed on the way.
    ea::Place src;
    ea::Place dst;
    if (!src.Open(szSrc) && errno != ENOENT && errno != ENOTDIR) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    if (!dst.Open(szDst)) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    const bool anything = src.Dir().Valid() && HasAnyBeside(src, srcType);
    const bool srcSidecars = ea::KeepsSidecars(srcType);
    const bool dstSidecars = ea::KeepsSidecars(dstType);
    SourceFile source;
    int step = 1;
    if (!srcSidecars && !dstSidecars) {
        blCopyEADir = 1;
    } else if (!anything) {
        step = 1;
    } else if (srcSidecars && dstSidecars) {
        step = CopySidecar(szSrc, szDst, src, dst, blMove, &source);
    } else if (srcSidecars && dstType == KEST_FS_EXT3) {
        step = SidecarToResource(szSrc, szDst, src, dst, &source);
    } else if (srcType == KEST_FS_EXT3 && dstSidecars) {
        step = ResourceToSidecar(szSrc, szDst, src, &source);
    }
    if (step <= 0) {
        return step;
    }
    bool converted = !anything || EACopyByFSType(szSrc, szDst, blMove, srcType, dstType) == 0;

    if (blMove && anything) {
        // Source metadata goes only once its content is at the destination,
        // on its medium: a cut before would leave it in neither place.
        bool synced = MetadataSynced(szDst, dst, dstType);
        if (!synced) {
            QLIB_LOG(LOG_ERR, "%s:%d The metadata of %s kept: it is not on the medium of %s.",
                     szSrc, szDst);
        }
        RemoveConverted(szSrc, szDst, src, srcType, dstType, blCopyEADir, converted, synced,
                        source);
    }
    if (blCopyEADir && anything && CopyPerFileFolder(src, dst, blMove) != 0) {
        return -1;
    }
    if (blMove && anything) {
        ea::RemoveEaDirIfEmptyAt(src.Dir());
    }

    KEST_EA_INDEX_SELECTOR selector = {blFileIndex ? 1 : 0, blMediaIndex ? 1 : 0};
    if (blMove) {
        MediaIndexNotify(&selector, szDst, szSrc, KEST_INDEX_OP_RENAME_FILE);
        FileIndexNotify(&selector, szSrc, nullptr, KEST_FINDEX_OP_REMOVED);
        FileIndexNotify(&selector, szDst, nullptr, KEST_FINDEX_OP_MOVED_IN);
    } else {
        struct stat st;
        bool folder = ea::Has(dst.Dir(), dst.Name(), &st) && S_ISDIR(st.st_mode);
        MediaIndexNotify(&selector, szDst, nullptr,
                         folder ? KEST_INDEX_OP_ADD_DIR : KEST_INDEX_OP_ADD_FILE);
        FileIndexNotify(&selector, szDst, nullptr, KEST_FINDEX_OP_ADD);
    }
    ea::SetArchiveBitAt(dst);
    return 0;
}
