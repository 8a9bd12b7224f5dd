#include <cerrno>
#include <cstdio>
#include <string>

#include "file_trust.h"
#include "kest_vspace.h"
#include "line_reader.h"
#include "owned_ptr.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace vspace = kest::storage::vspace;

namespace {

// The line of the device: true with its key and entry.
bool FindLine(FILE *file, const char *devPath, vspace::KeyedLine &found)
{
    std::string line;
    while (kest::base::ReadLine(file, &line)) {
        if (vspace::ReadKeyedLine(line, found) && found.space == devPath) {
            return true;
        }
    }
    return false;
}

int ReadSpace(FILE *file, const char *szDevPath, PQLIBSZHASH *ppHash)
{
    vspace::KeyedLine found;
    if (!FindLine(file, szDevPath, found)) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    if (KESTVirtualSpaceLayerEntryParse(found.entry.c_str(), ppHash) != 0) {
        return -1;
    }
    return QLIBCSzHashSetValue(ppHash, VSPACE_KEY_UUID, found.key.c_str()) < 0 ? -1 : 0;
}

}  // namespace

int KESTVirtualSpaceLayerGet(const char *szFile, const char *szDevPath, PQLIBSZHASH *ppHash)
{
    QLIB_ARG_CHECK(szFile != nullptr, 0, -1);
    QLIB_ARG_CHECK(szDevPath != nullptr, 0, -1);
    QLIB_ARG_CHECK(ppHash != nullptr && *ppHash != nullptr, 0, -1);
    // Opened once, before the lock is waited for: a missing file needs no
    // lock, and in /tmp only root's own file is read, never through a link
    // nor waiting on a FIFO. What is read comes after the lock all the same.
    kest::base::UniqueFile file(kest::core::FopenToRead(szFile));
    if (!file) {
        if (errno != ENOENT) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to fopen [%s], errno=%m", szFile);
        }
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    FILE *lock = nullptr;
    if (KESTVirtualSpaceLayerLock(VSPACE_LOCK_SHARED, &lock) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    int result = ReadSpace(file.get(), szDevPath, ppHash);
    KESTVirtualSpaceLayerUnlock(&lock);
    return result;
}
