/*
 * Runs the boot flash update: reads the flash directory, plans by it, backs up the old partitions
 * and writes the new ones, stopping at the first stage that fails with a code for that stage. The
 * directory goes out through fis and count before the planning starts, so the caller has it after
 * a failed patch too. It is malloc memory that the caller owns, on the error returns as well.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "backup_folder.h"
#include "entry_name.h"
#include "qlib_log.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_report.h"

int UPDTPatchBootFlash(int groupUpdate, FIS_DIR_ENTRY **fis, int *count)
{
    if (fis == nullptr || count == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error ");
        return UPDT_ERR_READ_FLASH_DIR;
    }
    *fis = nullptr;
    *count = 0;
    int bytes = 0;
    // The first pass has no buffer and only learns the size; the second fills the memory allocated
    // from it.
    if (KESTMTDGetPartitionInfo(gszDevMtdPartition, nullptr, 0, &bytes) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to get partition info");
        return UPDT_ERR_READ_FLASH_DIR;
    }
    FIS_DIR_ENTRY *directory = nullptr;
    if (bytes > 0) {
        directory = static_cast<FIS_DIR_ENTRY *>(malloc(static_cast<size_t>(bytes)));
        if (directory == nullptr) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d malloc fail, errno = %d, %s", error, strerror(error));
            return UPDT_ERR_BOOTMEDIA_ACCESS;
        }
    }
    *fis = directory;
    // For an empty directory this passes null and 0, which the reader takes as another count, so
    // entries is 0 and not an error.
    int entries = KESTMTDGetPartitionInfo(gszDevMtdPartition, directory, bytes, &bytes);
    if (entries < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to get partition info");
        return UPDT_ERR_READ_FLASH_DIR;
    }
    *count = entries;
    QLIB_LOG(LOG_ERR, "%s:%d number of partitions = [%d]", entries);
    for (int i = 0; i < entries; ++i) {
        QLIB_LOG(LOG_ERR, "%s:%d [%s]  0x%08lX  0x%08lX  0x%08lX\n",
                 kest::updater::EntryName(directory[i]).c_str(),
                 static_cast<unsigned long>(directory[i].flash_base),
                 static_cast<unsigned long>(directory[i].size),
                 static_cast<unsigned long>(directory[i].data_length));
    }
    // After a run whose rollback failed the flash is not what its directory
    // says: the directory its complete backup was read with is, and this run
    // plans, writes and rolls back by it.
    std::vector<FIS_DIR_ENTRY> kept;
    if (kest::updater::ReadCompleteBackup(kept)) {
        QLIB_LOG(LOG_ERR, "%s:%d the flash is planned by the directory of the backup in %s",
                 kest::updater::BackupFolder().c_str());
        size_t bytes = kept.size() * sizeof(FIS_DIR_ENTRY);
        auto *copy = static_cast<FIS_DIR_ENTRY *>(malloc(bytes));
        if (copy == nullptr) {
            int error = errno;
            QLIB_LOG(LOG_ERR, "%s:%d malloc fail, errno = %d, %s", error, strerror(error));
            return UPDT_ERR_BOOTMEDIA_ACCESS;
        }
        // The old array is freed only once the copy is filled, and *fis is switched right after.
        // If the malloc above fails, *fis still holds the directory read from flash.
        memcpy(copy, kept.data(), bytes);
        free(directory);
        *fis = directory = copy;
        *count = entries = static_cast<int>(kept.size());
    }
    UPDTSetProgress('P', 10);
    if (UPDTInitPatchInfo(directory, entries) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to initialize patch info ");
        return UPDT_ERR_PLAN_BOOTMEDIA;
    }
    UPDTSetProgress('P', 20);
    // A group update makes no backup here, so a failure to save the old partitions can stop only a
    // single update.
    if (!groupUpdate && UPDTBackupOldPartition(directory, entries) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to backup old patch info ");
        return UPDT_ERR_BACKUP_BOOTMEDIA;
    }
    // The writing stage has the range from 60 to 100, the same that ReportWriteProgress spreads
    // the written bytes over.
    UPDTSetProgress('P', 60);
    if (UPDTDoPatch(directory, entries) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d fail to patch new binaries!!");
        return UPDT_ERR_UPDATE;
    }
    UPDTSetProgress('P', 100);
    return UPDT_OK;
}
