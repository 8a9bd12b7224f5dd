// Copying or moving a file's attributes, resource fork and per-file folder with it.

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ea_fs_kind.h"
#include "ea_index_notify.h"
#include "file-copy/file_tool.h"
#include "file_sync.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

using namespace kest::shares;

bool Exists(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Where the source's metadata of the sidecar conversions is, and whether
// its content reached the destination.
struct SourceFile {
    std::string path;  // empty when there is none
    bool copied = false;
};

void LogTooLong(const char *path)
{
    QLIB_LOG(LOG_ERR, "%s:%d filename too long: [%s].", path);
}

// Sidecar to sidecar: 1 go on, 0 or -1 end with that result.
int CopySidecar(const char *szSrc, const char *szDst, SourceFile *source)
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
    source->path = from;
    if (!Exists(from)) {
        return 1;
    }
    int status = FileToolRun(kCp, {"-f", from, to});
    if (FileToolNotRun(status)) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) Failed to cp -f %s.\n", "KESTEACopy", from);
        return -1;
    }
    source->copied = status == 0;
    if (!source->copied) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) Failed to cp -f %s.\n", "KESTEACopy", from);
    }
    return 1;
}

// A sidecar into the destination's resource file.
int SidecarToResource(const char *szSrc, const char *szDst, SourceFile *source)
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
    source->path = sidecar;
    if (!Exists(sidecar)) {
        return 1;
    }
    char eaDir[KEST_EA_PATH_MAX];
    char resource[KEST_EA_PATH_MAX];
    if (EAPrepareDir(KEST_EA_TYPE_STREAM, szDst, eaDir, sizeof eaDir) != 0 ||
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
int ResourceToSidecar(const char *szSrc, const char *szDst, SourceFile *source)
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
    source->path = resource;
    int reason = EACopyAdouble(resource, fatName, KEST_EA_ADOUBLE_TO_SIDECAR);
    if (reason < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to copy %s to %s, reason = %d.", resource, fatName, reason);
        return -1;
    }
    source->copied = true;
    return 1;
}

// The per-file folder's files into the destination's; when moving, the
// source's folder goes once every file arrived.
int CopyPerFileFolder(const char *szSrc, const char *szDst, int blMove)
{
    char from[KEST_EA_PATH_MAX];
    char to[KEST_EA_PATH_MAX];
    if (EADirPath(KEST_EA_TYPE_DIR, szSrc, from, sizeof from) != 0) {
        return -1;
    }
    if (!Exists(from)) {
        return 0;
    }
    if (EAPrepareDir(KEST_EA_TYPE_DIR, szDst, to, sizeof to) != 0) {
        // The source's folder stays: nothing of it arrived.
        QLIB_LOG(LOG_ERR, "%s:%d Failed to prepare %s; %s kept.", szDst, from);
        return -1;
    }
    DIR *dir = opendir(from);
    if (dir == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to opendir %s, reason = %s.", from, strerror(errno));
        return -1;
    }
    bool allMoved = true;
    while (struct dirent *entry = readdir(dir)) {
        std::string file = std::string(from) + "/" + entry->d_name;
        std::string arrived = std::string(to) + "/" + entry->d_name;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && lstat(file.c_str(), &st) == 0) {
            type = S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != DT_REG) {
            continue;
        }
        // Copied even when moving: across volumes mv would remove the source
        // before its copy is on the destination's medium.
        int status = FileToolRun(kCp, {"-f", file.c_str(), to});
        if (status != 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to cp -f %s. %m", file.c_str());
            allMoved = false;
            continue;
        }
        chmod(arrived.c_str(), 0777);
        if (blMove && !kest::core::SyncFile(arrived)) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s; %s kept. %m", arrived.c_str(),
                     file.c_str());
            allMoved = false;
            continue;
        }
        if (blMove && Exists(file.c_str()) &&
            FileToolNotRun(FileToolRun(kRm, {"-rf", file.c_str()}))) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", file.c_str());
        }
    }
    closedir(dir);
    if (blMove && allMoved && !kest::core::SyncFile(to)) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s; %s kept. %m", to, from);
        allMoved = false;
    }
    if (blMove && allMoved && FileToolNotRun(FileToolRun(kRm, {"-rf", from}))) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", from);
    }
    return 0;
}

// The destination's converted metadata on its medium, with its names: the
// sidecar (as named and as fitted to FAT), the stream files, and, on HFS+,
// the file whose native attributes took it. False (logged) when one exists
// and cannot be synced.
bool MetadataSynced(const char *szDst, int dstType)
{
    std::vector<std::string> written;
    char path[KEST_EA_PATH_MAX];
    char fitted[KEST_EA_PATH_MAX];
    if (ea::KeepsSidecars(dstType) && EAADPath(szDst, path, sizeof path) == 0) {
        written.emplace_back(path);
        if (KESTStrReplaceFATReservedChar(path, fitted, sizeof fitted) == 0) {
            written.emplace_back(fitted);
        }
    }
    for (const char *stream : {KEST_EA_STREAM, KEST_EA_RESOURCE}) {
        if (EAPath(KEST_EA_TYPE_STREAM, szDst, stream, path, sizeof path) == 0) {
            written.emplace_back(path);
        }
    }
    if (dstType == KEST_FS_HFSPLUS) {
        written.emplace_back(szDst);
    }
    for (const std::string &file : written) {
        if (Exists(file.c_str()) &&
            (!kest::core::SyncFile(file) || !kest::core::SyncFolderOf(file))) {
            QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s. %m", file.c_str());
            return false;
        }
    }
    return true;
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
    bool srcSidecars = ea::KeepsSidecars(srcType);
    bool dstSidecars = ea::KeepsSidecars(dstType);
    SourceFile source;
    int step = 1;
    if (!srcSidecars && !dstSidecars) {
        blCopyEADir = 1;
    } else if (srcSidecars && dstSidecars) {
        step = CopySidecar(szSrc, szDst, &source);
    } else if (srcSidecars && dstType == KEST_FS_EXT3) {
        step = SidecarToResource(szSrc, szDst, &source);
    } else if (srcType == KEST_FS_EXT3 && dstSidecars) {
        step = ResourceToSidecar(szSrc, szDst, &source);
    }
    if (step <= 0) {
        return step;
    }
    bool converted = EACopyByFSType(szSrc, szDst, blMove, srcType, dstType) == 0;

    if (blMove) {
        // Source metadata goes only once its content is at the destination,
        // on its medium: a cut before would leave it in neither place.
        bool synced = MetadataSynced(szDst, dstType);
        if (!synced) {
            QLIB_LOG(LOG_ERR, "%s:%d The metadata of %s kept: it is not on the medium of %s.",
                     szSrc, szDst);
        }
        if (srcType == KEST_FS_EXT3 && dstSidecars) {
            int upgraded = EAUpgrade(szSrc, KEST_EA_STREAM);
            char stream[KEST_EA_PATH_MAX];
            if (converted && synced &&
                (upgraded == KEST_EA_UPGRADE_DONE || upgraded == KEST_EA_UPGRADE_CURRENT) &&
                EAPath(KEST_EA_TYPE_STREAM, szSrc, KEST_EA_STREAM, stream, sizeof stream) == 0) {
                unlink(stream);
            } else if (!converted) {
                QLIB_LOG(LOG_ERR, "%s:%d The metadata of %s kept: it did not reach %s.", szSrc,
                         szDst);
            }
            char folder[KEST_EA_PATH_MAX];
            if (!blCopyEADir && converted && synced &&
                EADirPath(KEST_EA_TYPE_DIR, szSrc, folder, sizeof folder) == 0 &&
                FileToolNotRun(FileToolRun(kRm, {"-rf", folder}))) {
                QLIB_LOG(LOG_ERR, "%s:%d Failed to rm -rf %s. %m", folder);
            }
        }
        bool sidecarHeldAttributes = srcSidecars && dstType == KEST_FS_EXT3;
        if (!source.path.empty() && Exists(source.path.c_str())) {
            if (!source.copied || (sidecarHeldAttributes && !converted)) {
                QLIB_LOG(LOG_ERR, "%s:%d %s kept: its content did not reach %s.",
                         source.path.c_str(), szDst);
            } else if (synced && unlink(source.path.c_str()) != 0 && errno != ENOENT) {
                QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
            }
        }
    }
    if (blCopyEADir && CopyPerFileFolder(szSrc, szDst, blMove) != 0) {
        return -1;
    }
    if (blMove) {
        char eaDir[KEST_EA_PATH_MAX];
        if (EADirPath(KEST_EA_TYPE_STREAM, szSrc, eaDir, sizeof eaDir) == 0) {
            EARemoveEADirIfEmpty(eaDir);
        }
    }

    KEST_EA_INDEX_SELECTOR selector = {blFileIndex ? 1 : 0, blMediaIndex ? 1 : 0};
    if (blMove) {
        MediaIndexNotify(&selector, szDst, szSrc, KEST_INDEX_OP_RENAME_FILE);
        FileIndexNotify(&selector, szSrc, nullptr, KEST_FINDEX_OP_REMOVED);
        FileIndexNotify(&selector, szDst, nullptr, KEST_FINDEX_OP_MOVED_IN);
    } else {
        struct stat st;
        bool folder = stat(szDst, &st) == 0 && S_ISDIR(st.st_mode);
        MediaIndexNotify(&selector, szDst, nullptr,
                         folder ? KEST_INDEX_OP_ADD_DIR : KEST_INDEX_OP_ADD_FILE);
        FileIndexNotify(&selector, szDst, nullptr, KEST_FINDEX_OP_ADD);
    }
    EASetArchiveBit(szDst);
    return 0;
}
