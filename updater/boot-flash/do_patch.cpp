/*
 * Carries out the patch plan on the flash. If a partition is too small for its image the plan is
 * resized first; then each record marked for update has its device resized, its image written and
 * compared, and its directory entry rewritten. Records go in plan order and the first failure
 * returns -1, with the earlier ones already written. The progress counters are shared with the
 * transfer loop, which adds to the bytes done while this code sets the total.
 */
#include <string>

#include "entry_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_workdir.h"
#include "write_progress.h"

namespace {

constexpr int kAttempts = 3;
constexpr size_t kWriteBuffer = 16384;
constexpr size_t kCompareBuffer = 8192;

// One attempt at a partition: unlock, erase, write, compare.
bool WriteOnce(const char *device, const std::string &source, const PATCHINFO &record, int attempt)
{
    // The order matters: locked blocks refuse an erase, and a flash write cannot set cleared bits
    // again, so the erase must come before the write.
    if (KESTMTDUnlock(device) != 0) {
        QLIBCLog(LOG_ERR, "%s: unlock [%s] fail", "UPDTDoPatch", device);
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d(%s) Try to Erase MTD Partition(%s), [%zd/%d]...", "UPDTDoPatch",
             device, static_cast<ssize_t>(attempt), kAttempts);
    if (KESTMTDErasePartition(device) != 0) {
        QLIBCLog(LOG_ERR, "%s: KESTMTDErasePartition() fail", "UPDTDoPatch");
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d(%s) Try to Write MTD Partition(%s), [%zd/%d]...", "UPDTDoPatch",
             device, static_cast<ssize_t>(attempt), kAttempts);
    if (UPDTCopyFile(source.c_str(), device, record.datalen, kWriteBuffer) != 0) {
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d(%s) Try to Verify MTD Partition(%s), [%zd/%d]...", "UPDTDoPatch",
             device, static_cast<ssize_t>(attempt), kAttempts);
    // A mismatch fails the attempt just as a write error does, and the next attempt starts again
    // from the unlock.
    return UPDTVerifyFile(source.c_str(), device, record.datalen, kCompareBuffer) == 0;
}

}  // namespace

int UPDTDoPatch(const FIS_DIR_ENTRY *fis, int count)
{
    if (count < 1 || fis == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error ");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // This comes before the total is summed, because a resize can mark further records for update
    // and their bytes must count too.
    if (UPDTHasNegativeBalance(gPatchInfo, gPatchCount)) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): NEED RESIZE THE PARTITION");
        if (ErrUPDTAdjustPartitionSize(gPatchInfo, gPatchCount) != 0) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to resize");
            return -1;
        }
    }
    gllTotalBytes = 0;
    for (int j = 0; j < gPatchCount; ++j) {
        if (gPatchInfo[j].fneedupdate == 1) {
            // Each byte counts twice, once when copied and once when verified: an image of 1000
            // bytes adds 2000.
            gllTotalBytes += 2 * uint64_t{gPatchInfo[j].datalen};
        }
    }
    uint64_t doneBefore = 0;  // by the records before this one
    for (int j = 0; j < gPatchCount; ++j) {
        const PATCHINFO &record = gPatchInfo[j];
        if (record.fneedupdate != 1) {
            QLIBCLog(LOG_ERR, "%s: skip updating [%s]", __func__, record.part);
            continue;
        }
        const char *device = SzUPDTGetDeviceByName(record.part);
        if (device == nullptr) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to get device path");
            return -1;
        }
        // The erase and the write are given only the device path, so the new start and size must
        // be set on the device beforehand.
        if (KESTMTDModifyPartitionSize(device, record.start, record.size) != 0) {
            QLIBCLog(LOG_ERR, "%s: KESTMTDModifyPartitionSize() fail", __func__);
            return -1;
        }
        const std::string source = std::string(gszWorkDir) + "/" + record.file;
        bool written = false;
        for (int attempt = 0; attempt < kAttempts && !written; ++attempt) {
            // Drops what a failed attempt counted: with 2000 bytes done by earlier records and 700
            // in the failed try, the next one starts at 2000, not 2700.
            gllDoneBytes = doneBefore;
            kest::updater::ReportWriteProgress();
            written = WriteOnce(device, source, record, attempt);
        }
        if (!written) {
            QLIB_LOG(LOG_ERR, "%s:%d(%s) Try to Update [%s] %zd counts failed ...", __func__,
                     device, static_cast<ssize_t>(kAttempts));
            return -1;
        }
        // The entry is rewritten only after a verified write, so a record whose attempts all
        // failed does not get its new entry here.
        KEST_MTD_FIS_ENTRY entry =
            kest::updater::EntryRequest(record.part, record.start, record.size, record.datalen);
        if (KESTMTDModifyFISEntry(gszDevMtdPartition, &entry) != 0) {
            QLIBCLog(LOG_ERR, "%s: KESTMTDModifyFISEntry() fail", __func__);
            return -1;
        }
        QLIBCLog(LOG_ERR, "%s: Finish updating [%s]", __func__, record.part);
        doneBefore += 2 * uint64_t{record.datalen};
    }
    return 0;
}
