/*
 * Reads how far a mkfs job on a device has come from the progress file named after that device.
 * The outputs are written only after both numbers have been read, so a failed call leaves the
 * caller's values alone.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kest_fs.h"
#include "progress_file_path.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "shared_names.h"

int KESTFSMkfsStatusGet(const char *szDevPath, uint64_t *pDone, uint64_t *pTotal)
{
    if (szDevPath == nullptr || pDone == nullptr || pTotal == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char file[kest::disks::kProgressFilePathSize];
    kest::disks::ProgressFilePath(KEST_MKFS_PROGRESS_PREFIX, szDevPath, file);

    std::unique_ptr<FILE, int (*)(FILE *)> progress(kest::disks::OpenProgressFile(file), fclose);
    if (!progress) {
        // OpenProgressFile keeps errno across its own cleanup, so ENOENT here still means that
        // there is no such file.
        QLIB_ERR_SET(errno == ENOENT ? QLIB_ERR_FILE_NOT_FOUND : QLIB_ERR_OPEN_FAILED);
        QLIB_LOG(LOG_DEBUG, "%s:%d Failed to open file: %s , errno : %m", file);
        return -1;
    }
    // mkfs writes "%lu/%lu": blocks done, blocks in all
    char line[64] = "";
    unsigned long long done = 0;
    unsigned long long total = 0;
    // "120/4000" gives done 120 and total 4000; "120" alone converts one number and fails, as does
    // an empty file.
    if (fgets(line, sizeof line, progress.get()) == nullptr ||
        sscanf(line, "%llu/%llu", &done, &total) != 2) {
        line[strcspn(line, "\n")] = '\0';
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        QLIB_LOG(LOG_ERR, "%s:%d Failed to sscanf '%s' from file: %s , errno : %m", line, file);
        return -1;
    }
    *pDone = done;
    *pTotal = total;
    return 0;
}
