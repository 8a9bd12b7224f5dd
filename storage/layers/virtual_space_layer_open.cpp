#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_replace.h"
#include "file_trust.h"
#include "full_io.h"
#include "kest_vspace.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "unique_fd.h"
#include "vspace_layer_file.h"

namespace {

// The open flags of an fopen mode; -1 for a mode fopen refuses too.
int OpenFlags(const char *mode)
{
    bool update = strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        return update ? O_RDWR : O_RDONLY;
    case 'w':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

FILE *OpenStatusFile(const char *mode)
{
    int flags = OpenFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    return kest::storage::vspace::OpenShared(VSPACE_LAYER_STATUS_FILE, flags, mode);
}

}  // namespace

FILE *KESTVirtualSpaceLayerOpen(FILE **ppHandle, const char *szMode)
{
    QLIB_ARG_CHECK(ppHandle != nullptr, 0, nullptr);
    QLIB_ARG_CHECK(szMode != nullptr, 0, nullptr);
    if (KESTVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, ppHandle) != 0) {
        return nullptr;
    }
    FILE *file = OpenStatusFile(szMode);
    if (file == nullptr) {
        int error = errno;
        QLIB_LOG(LOG_ERR, "%s:%d failed to fopen %s, errno=%m", VSPACE_LAYER_STATUS_FILE);
        QLIB_ERR_SET(QLIBCErrFromErrno(error, 0, QLIB_ERR_OPEN_FAILED));
        KESTVirtualSpaceLayerUnlock(ppHandle);
    }
    return file;
}

int KESTVirtualSpaceLayerClose(FILE *pFile, FILE **ppHandle)
{
    int result = 0;
    if (pFile != nullptr) {
        int flags = fcntl(fileno(pFile), F_GETFL);
        bool written = flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
        fclose(pFile);
        if (written && KESTVirtualSpaceLayerArchive() != 0) {
            result = -1;
        }
    }
    KESTVirtualSpaceLayerUnlock(ppHandle);
    return result;
}

int KESTVirtualSpaceLayerArchive(void)
{
    // The archive is the only layer list a boot finds: a byte copy of root's
    // own status file, read through the descriptor that judged it (a copy by
    // name would follow a link, or wait on a FIFO, laid there), that replaces
    // the archive whole, so that a cut leaves the last one, never a part of
    // it; the archive keeps its owner and mode.
    kest::base::UniqueFd status(kest::core::OpenSharedRead(VSPACE_LAYER_STATUS_FILE));
    struct stat source;
    std::string text;
    if (!status.Valid() || fstat(status.Get(), &source) != 0 ||
        !kest::base::ReadAll(status.Get(), &text)) {
        if (errno == EPERM) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] is not root's own file: not archived",
                     VSPACE_LAYER_STATUS_FILE);
        }
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    // Nobody reads the copy who may not read the status file: a second name
    // laid at its name before root made it has a change carry that file of
    // root's on, with its owner and mode.
    struct stat like = source;
    struct stat archive;
    if (lstat(VSPACE_LAYER_ARCHIVE_FILE, &archive) == 0 && S_ISREG(archive.st_mode)) {
        like = archive;
    }
    like.st_mode &= source.st_mode | ~static_cast<mode_t>(0777);
    kest::core::ReplaceOptions options;
    options.like = &like;
    if (kest::core::ReplaceFile(VSPACE_LAYER_ARCHIVE_FILE, text, options) !=
        kest::core::ReplaceStep::kDone) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write %s, errno=%m", VSPACE_LAYER_ARCHIVE_FILE);
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    return 0;
}
