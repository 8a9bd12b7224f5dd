#include <cstdio>
#include <string>
#include <unistd.h>

#include "kest_vspace.h"
#include "line_reader.h"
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

int ReadSpace(const char *szFile, const char *szDevPath, PQLIBSZHASH *ppHash)
{
    FILE *file = fopen(szFile, "re");
    if (file == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to fopen [%s], errno=%m", szFile);
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    vspace::KeyedLine found;
    bool matched = FindLine(file, szDevPath, found);
    fclose(file);
    if (!matched) {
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
    if (access(szFile, F_OK) != 0) {
        QLIB_ERR_SET(QLIB_ERR_NOT_FOUND);
        return -1;
    }
    FILE *lock = nullptr;
    if (KESTVirtualSpaceLayerLock(VSPACE_LOCK_SHARED, &lock) != 0) {
        QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
        return -1;
    }
    int result = ReadSpace(szFile, szDevPath, ppHash);
    KESTVirtualSpaceLayerUnlock(&lock);
    return result;
}
