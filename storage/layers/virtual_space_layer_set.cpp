/*
 * Stores a layer record as the line of its key, or removes that line when the record has no
 * layers, then has the status file archived. The entry text is built before the exclusive lock is
 * taken, the file is changed under the lock, and the archive is made after the lock is given up.
 */
#include <cstdlib>
#include <cstring>

#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_log.h"
#include "vspace_layer_file.h"

namespace {

// ReadKeyedLine finds the end of the key by the equals sign and quote written here.
constexpr const char *kLineFormat = "%s=\"%s\"\n";

// A record of a space without layers, never read from the file.
bool OnlySpaceAndReference(const QLIBSZHASH *hash)
{
    // A third name of whatever kind makes the count 3, and the record is written as a line.
    return QLIBCSzHashCount(hash) == 2 && QLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE) != nullptr &&
           QLIBCSzHashGetValue(hash, VSPACE_KEY_REFERENCE) != nullptr;
}

// 0 (with *fileKept false when there is no file to archive), or -1.
int WriteLine(const char *key, const QLIBSZHASH *hash, const char *entry, bool *fileKept)
{
    *fileKept = true;
    if (OnlySpaceAndReference(hash)) {
        // Without root's file there is no line left to remove either.
        if (!kest::storage::vspace::StatusFileStands()) {
            *fileKept = false;
            // The archive step would fail with no status file to read, so the caller is told to
            // leave it out.
            return 0;
        }
        int removed = QLIBCFileRemoveKey(VSPACE_LAYER_STATUS_FILE, key);
        // Above 0 a line was removed. 0 passes only with QLIB_ERR_NOT_FOUND, so removing the same
        // key twice succeeds; 0 with another error, or a negative value, fails.
        if (removed <= 0 && !(removed == 0 && QLIBCErrGet() == QLIB_ERR_NOT_FOUND)) {
            QLIB_LOG(LOG_ERR, "%s:%d failed to remove key (%s) of %s. ret = %d " QLIB_ERR_FMT, key,
                     VSPACE_LAYER_STATUS_FILE, removed, QLIB_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    if (QLIBCFileSetKeyValue(VSPACE_LAYER_STATUS_FILE, key, entry, kLineFormat) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to set key value (%s/%s) into %s. " QLIB_ERR_FMT, key,
                 entry, VSPACE_LAYER_STATUS_FILE, QLIB_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTVirtualSpaceLayerSet(const char *szKey, const QLIBSZHASH *pHash)
{
    QLIB_ARG_CHECK(szKey != nullptr, 0, -1);
    QLIB_ARG_CHECK(pHash != nullptr, 0, -1);
    if (QLIBCSzHashCount(pHash) == 0) {
        // An empty hash changes nothing; returning here also leaves lack of memory as the only
        // reason for a null entry below.
        return 0;
    }
    char *entry = KESTVirtualSpaceLayerEntryToStr(pHash);
    if (entry == nullptr) {
        return -1;
    }
    FILE *lock = nullptr;
    if (KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &lock) != 0) {
        free(entry);
        return -1;
    }
    bool fileKept = true;
    int result = WriteLine(szKey, pHash, entry, &fileKept);
    KESTVirtualSpaceLayerUnlock(&lock);
    free(entry);
    // On a failure here the status file keeps its change although -1 is returned.
    if (result == 0 && fileKept && KESTVirtualSpaceLayerArchive() != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to archive layer file for space[%s]. " QLIB_ERR_FMT, szKey,
                 QLIB_ERR_ARGS);
        return -1;
    }
    return result;
}
