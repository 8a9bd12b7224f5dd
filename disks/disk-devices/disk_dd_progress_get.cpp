/*
 * Looks up the running dd for a disk and turns the byte counts in its progress file into whole
 * MiB, for example 3145728 into 3.
 */
#include <cstdio>

#include "owned_ptr.h"

#include "dd_progress_file.h"
#include "kest_disk.h"
#include "qlib_err.h"

int KESTDiskDDProgressGet(const char *szDisk, uint64_t *pDoneMiB, uint64_t *pTotalMiB)
{
    if (szDisk == nullptr || pDoneMiB == nullptr || pTotalMiB == nullptr) {
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    kest::disks::RunningDD dd;
    if (!kest::disks::FindRunningDD(szDisk, &dd)) {
        return 0;
    }
    // The wrapper writes "%llu/%llu\n": bytes copied, bytes in all.
    kest::base::UniqueFile progress(fdopen(dd.progress.Get(), "r"));
    // The stream now owns the descriptor, so dd must let go of it or it would be closed twice.
    if (progress) {
        dd.progress.Release();
    }
    unsigned long long done = 0;
    unsigned long long total = 0;
    if (!progress || fscanf(progress.get(), "%llu/%llu", &done, &total) != 2) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION);
        return -1;
    }
    *pDoneMiB = done >> 20;
    *pTotalMiB = total >> 20;
    return 0;
}
