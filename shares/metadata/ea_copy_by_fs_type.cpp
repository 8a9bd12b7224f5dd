// Copying a file's attributes and resource data between volumes of two file-system
// types, each in the form its type keeps them.

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "ea_adouble.h"
#include "ea_fresh_stream.h"
#include "ea_fs_kind.h"
#include "ea_native_attrs.h"
#include "ea_place.h"
#include "eas_layout.h"
#include "file_sync.h"
#include "kest_ea.h"
#include "kest_ea_copy.h"
#include "kest_eas.h"
#include "kest_file_copy.h"
#include "kest_fs.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;

using Fd = kest::base::UniqueFd;

void LogFailedCopy(const char *szSrc, const char *szDst)
{
    QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Failed to cp [%s]->[%s]. %m", QLIB_ERR_ARGS, szSrc,
             szDst);
}

void UnlinkStream(const char *szPath, const char *stream)
{
    ea::Place place;
    kest::core::Folder eaDir;
    if (place.Open(szPath) && place.EaDir(&eaDir) == 1) {
        ea::RemoveIfThere(eaDir, place.StreamName(stream));
    }
}

// The file itself, held for the calls that name it: never what a link in
// its place leads to. False (the code set) when it cannot be.
bool Hold(const char *szPath, ea::HeldEntry *held)
{
    if (!held->Open(szPath)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return false;
    }
    return true;
}

// Both stream files, the resource file first.
int CopyStreamFiles(const char *szSrc, const char *szDst, int blMove)
{
    int rc = 0;
    if (EACopyStreamFile(szSrc, szDst, KEST_EA_RESOURCE, blMove) != 0) {
        LogFailedCopy(szSrc, szDst);
        rc = -2;
    }
    if (EACopyStreamFile(szSrc, szDst, KEST_EA_STREAM, blMove) != 0) {
        LogFailedCopy(szSrc, szDst);
        return rc == 0 ? -1 : rc;
    }
    return rc;
}

// The stream's attributes and the resource file's Finder info and fork as
// native attributes of a file on HFS+. The source's files go, when moving,
// once all of their content is in and synced.
int StreamToNative(const char *szSrc, const char *szDestination, int blMove)
{
    ea::HeldEntry destination;
    if (!Hold(szDestination, &destination)) {
        LogFailedCopy(szSrc, szDestination);
        return -1;
    }
    const char *szDst = destination.Path().c_str();
    int failures = 0;
    Fd stream;
    stream.Reset(EAOpen(KEST_EA_TYPE_STREAM, szSrc, KEST_EA_STREAM, O_RDONLY));
    if (!stream.Valid() && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        ++failures;
    } else if (stream.Valid()) {
        KEST_EAS_HANDLE *handle = KESTEASOpen(stream.Get(), KEST_EAS_LOCK_READ);
        if (handle == nullptr) {
            ++failures;
        }
        std::vector<uint8_t> value(1024);
        for (int i = 0; handle != nullptr && i < handle->header.attrCount; ++i) {
            const KEST_EAS_ENTRY &entry = handle->pEntries[i];
            if (entry.length > value.size() && !eas::Resize(value, entry.length)) {
                QLIB_ERR_SET(QLIB_ERR_BUFFER_TOO_SMALL);
                ++failures;
            } else if (!eas::ReadAt(stream.Get(), value.data(), entry.length, entry.offset)) {
                QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
                ++failures;
            } else if (EAXattrSet(szDst, entry.szName, value.data(), static_cast<int>(entry.length),
                                  0) != 0) {
                QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
                ++failures;
            }
        }
        if (handle != nullptr) {
            KESTEASClose(handle);
        }
    }
    Fd resource;
    resource.Reset(EAOpen(KEST_EA_TYPE_STREAM, szSrc, KEST_EA_RESOURCE, O_RDONLY));
    if (!resource.Valid() && errno != ENOENT) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        ++failures;
    } else if (resource.Valid()) {
        std::vector<uint8_t> finderInfo;
        std::vector<uint8_t> fork;
        int code = ea::ReadResourceParts(resource.Get(), finderInfo, fork);
        if (code != 0) {
            QLIB_ERR_SET(code);
            ++failures;
        } else if ((!fork.empty() && EAXattrSet(szDst, KEST_EA_RESOURCE_FORK, fork.data(),
                                                static_cast<int>(fork.size()), 0) != 0) ||
                   EAXattrSet(szDst, KEST_EA_FINDER_INFO, finderInfo.data(),
                              static_cast<int>(finderInfo.size()), 0) != 0) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            ++failures;
        }
    }
    if (failures > 0) {
        LogFailedCopy(szSrc, szDestination);
        return -1;
    }
    // The attributes are on the destination's medium before the source's
    // files go: a cut before would leave them in neither place.
    if (blMove && !kest::core::SyncDescriptor(destination.Fd())) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sync %s; the metadata of %s kept. %m", szDestination,
                 szSrc);
        return -1;
    }
    if (blMove) {
        UnlinkStream(szSrc, KEST_EA_STREAM);
        UnlinkStream(szSrc, KEST_EA_RESOURCE);
    }
    sync();
    return 0;
}

// The stream's attributes into the destination's sidecar.
int StreamToSidecar(const char *szSrc, const char *szDst)
{
    Fd stream;
    stream.Reset(EAOpen(KEST_EA_TYPE_STREAM, szSrc, KEST_EA_STREAM, O_RDONLY));
    if (!stream.Valid()) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int count = KESTEASGetAttrCount(stream.Get());
    if (count <= 0) {
        return count;
    }
    // The same sidecar name the resource conversion wrote.
    char sidecar[KEST_EA_PATH_MAX];
    char fatName[KEST_EA_PATH_MAX];
    if (EAADPath(szDst, sidecar, sizeof sidecar) != 0) {
        return QLIBCErrGet() == QLIB_ERR_PATH_TOO_LONG ? 0 : -1;
    }
    if (KESTStrReplaceFATReservedChar(sidecar, fatName, sizeof fatName) != 0) {
        return -1;
    }
    // Merged into the sidecar there, written as a new file beside it.
    ea::FreshStream out;
    if (!out.OpenSidecar(fatName, szDst, true)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    int copied = KESTEASWriteToFd(stream.Get(), out.Fd());
    if (copied == -1 || !out.Install()) {
        return -1;
    }
    return copied == 0 ? 0 : -1;
}

// The sidecar's attributes into the destination's stream.
int SidecarToStream(const char *szSrc, const char *szDst)
{
    char sidecar[KEST_EA_PATH_MAX];
    if (EAADPath(szSrc, sidecar, sizeof sidecar) != 0) {
        return QLIBCErrGet() == QLIB_ERR_PATH_TOO_LONG ? 0 : -1;
    }
    Fd in;
    in.Reset(ea::OpenAtPath(sidecar, O_RDONLY));
    if (!in.Valid()) {
        return 0;
    }
    int count = KESTEASGetAttrCount(in.Get());
    if (count <= 0) {
        return count;
    }
    // Merged into the stream there, written as a new file beside it.
    ea::FreshStream stream;
    if (!stream.Open(szDst, KEST_EA_STREAM, true)) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    // What could be copied is kept, as a copy in place would keep it.
    int copied = KESTEASWriteToFd(in.Get(), stream.Fd());
    if (copied == -1 || !stream.Install()) {
        return -1;
    }
    return copied == 0 ? 0 : -1;
}

// Every native attribute of one HFS+ file onto another.
int NativeToNative(const char *szSource, const char *szDestination)
{
    ea::HeldEntry source;
    ea::HeldEntry destination;
    if (!Hold(szSource, &source) || !Hold(szDestination, &destination)) {
        return -1;
    }
    const char *szSrc = source.Path().c_str();
    const char *szDst = destination.Path().c_str();
    std::vector<std::string> names;
    if (!ea::NativeAttributeNames(szSrc, names)) {
        return -1;
    }
    int failures = 0;
    std::vector<uint8_t> value;
    for (const std::string &name : names) {
        ea::ValueRead read = ea::NativeAttributeValue(szSrc, name, value);
        if (read != ea::ValueRead::kOk) {
            ++failures;
            continue;
        }
        if (EAXattrSet(szDst, name.c_str(), value.data(), static_cast<int>(value.size()), 0) != 0) {
            QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
            QLIB_LOG(LOG_ERR, "%s:%d " QLIB_ERR_FMT "Fail to set EA(%s, %s). %m", QLIB_ERR_ARGS,
                     szDestination, name.c_str());
            ++failures;
        }
    }
    if (failures > 0) {
        return -1;
    }
    sync();
    return 0;
}

}  // namespace

int EACopyByFSType(const char *szSrc, const char *szDst, int blMove, int srcType, int dstType)
{
    if (szSrc == nullptr || szDst == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (srcType == KEST_FS_EXT3) {
        if (EAUpgrade(szSrc, KEST_EA_RESOURCE) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to upgrde KestResource of %s." QLIB_ERR_FMT, szSrc,
                     QLIB_ERR_ARGS);
        }
        if (EAUpgrade(szSrc, KEST_EA_STREAM) < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d Fail to upgrde eastream of %s." QLIB_ERR_FMT, szSrc,
                     QLIB_ERR_ARGS);
        }
    }
    if ((srcType == KEST_FS_EXT3 && dstType == KEST_FS_EXT3) || srcType == KEST_FS_CIFS ||
        dstType == KEST_FS_CIFS) {
        return CopyStreamFiles(szSrc, szDst, blMove);
    }
    if (srcType == KEST_FS_EXT3 && dstType == KEST_FS_HFSPLUS) {
        return StreamToNative(szSrc, szDst, blMove);
    }
    int rc = 0;
    if (srcType == KEST_FS_EXT3 && ea::KeepsSidecars(dstType)) {
        rc = StreamToSidecar(szSrc, szDst);
    } else if (srcType == KEST_FS_HFSPLUS && dstType == KEST_FS_HFSPLUS) {
        rc = NativeToNative(szSrc, szDst);
    } else if (srcType == KEST_FS_HFSPLUS && dstType == KEST_FS_EXT3) {
        rc = EAXattrToStream(szSrc, szDst) == 0 ? 0 : -1;
    } else if (ea::KeepsSidecars(srcType) && dstType == KEST_FS_EXT3) {
        rc = SidecarToStream(szSrc, szDst);
    }
    if (rc != 0) {
        LogFailedCopy(szSrc, szDst);
        return -1;
    }
    return 0;
}
