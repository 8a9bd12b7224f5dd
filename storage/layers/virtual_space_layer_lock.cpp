#include <cerrno>
#include <cstdio>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core_clock.h"
#include "file_trust.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "shared_names.h"
#include "unique_fd.h"

namespace {

constexpr int kAttempts = 201;
constexpr unsigned int kPauseMs = 50;

// The lock file is shared by every process: never emptied, and only ever
// root's own (another user could hold a lock of a file of theirs for ever).
// Root's own file is the lock whatever its mode: one another process of
// root's made under umask 0 may be held by it. Null, logged with the error
// state set, when it cannot be had.
FILE *OpenLockFile()
{
    kest::base::UniqueFd fd(kest::core::OpenSharedLock(VSPACE_LAYER_LOCK_FILE));
    FILE *file = fd.Valid() ? fdopen(fd.Get(), "r") : nullptr;
    if (file != nullptr) {
        fd.Release();
    } else {
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d failed to fopen %s, errno=%m", VSPACE_LAYER_LOCK_FILE);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_OPEN_FAILED));
    }
    return file;
}

// Whether the locked file is still the one at the name: one that another
// process of root's put aside meanwhile (it found something else there)
// locks nobody out.
bool StillAtTheName(FILE *file)
{
    struct stat held;
    struct stat named;
    return fstat(fileno(file), &held) == 0 && lstat(VSPACE_LAYER_LOCK_FILE, &named) == 0 &&
           held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

}  // namespace

int KESTVirtualSpaceLayerLock(int mode, FILE **ppHandle)
{
    QLIB_ARG_CHECK(mode == VSPACE_LOCK_SHARED || mode == VSPACE_LOCK_EXCLUSIVE, mode, -1);
    QLIB_ARG_CHECK(ppHandle != nullptr, 0, -1);
    FILE *file = OpenLockFile();
    if (file == nullptr) {
        return -1;
    }
    int operation = (mode == VSPACE_LOCK_SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (flock(fileno(file), operation) == 0) {
            if (StillAtTheName(file)) {
                *ppHandle = file;
                return 0;
            }
            // Locked a file that is gone: the one at the name now is the lock.
            fclose(file);
            file = OpenLockFile();
            if (file == nullptr) {
                return -1;
            }
            continue;
        }
        QLIB_LOG(LOG_ERR, "%s:%d failed to lock %s, errno=%m", VSPACE_LAYER_LOCK_FILE);
        kest::core::PauseMillis(kPauseMs);
    }
    fclose(file);
    QLIB_ERR_SET(QLIB_ERR_LOCK_FAILED);
    return -1;
}

void KESTVirtualSpaceLayerUnlock(FILE **ppHandle)
{
    if (ppHandle == nullptr || *ppHandle == nullptr) {
        return;
    }
    if (flock(fileno(*ppHandle), LOCK_UN) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to unlock, errno=%m");
    }
    fclose(*ppHandle);
    *ppHandle = nullptr;
}
