/*
 * Puts partitions back from their backup copies. UPDTRollBack puts the plan's records in order and
 * hands those marked for update to Restore, which sets the geometry, unlocks, erases, writes the
 * copy, compares it and last rewrites the directory entry. The fis array must be the directory the
 * backup was made by, since offsets, lengths and the backup's name come from it.
 */
#include <string>
#include <vector>

#include "backup_folder.h"
#include "commands/command.h"
#include "entry_name.h"
#include "image_transfer.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_flash.h"
#include "updt_patch.h"

namespace {

// Restore logs under the public function's name, where __func__ would give its own.
constexpr const char *kFunction = "UPDTRollBack";
constexpr size_t kCompareBuffer = 8192;

// Puts one record's partition back as the directory copy describes it.
bool Restore(const PATCHINFO &record, int index, const FIS_DIR_ENTRY *fis, int count)
{
    // The record supplies only the partition's name; where it lies and how long it is come from
    // the directory copy.
    int at = GetIdxByName(record.part, fis, count);
    if (at < 0) {
        QLIBCLog(LOG_ERR, "%s(%d): get idx of partition %d [%s] fail", kFunction, __LINE__, index,
                 record.part ? record.part : "");
        return false;
    }
    const FIS_DIR_ENTRY &entry = fis[at];
    const char *device = SzUPDTGetDeviceByName(record.part);
    if (device == nullptr) {
        QLIBCLog(LOG_ERR, "%s(%d): fail to get device path", kFunction, __LINE__);
        return false;
    }
    // This has to come before the unlock and the erase: both cover the size the device reports at
    // that moment, which may still be the new layout's.
    if (KESTMTDModifyPartitionSize(device, entry.flash_base, entry.size) != 0) {
        QLIBCLog(LOG_ERR, "%s: KESTMTDModifyPartitionSize() fail", kFunction);
        return false;
    }
    // Locked blocks refuse an erase, and flash must be erased before dd can write it.
    if (KESTMTDUnlock(device) != 0) {
        QLIBCLog(LOG_ERR, "%s: unlock [%s] fail", kFunction, device);
        return false;
    }
    QLIB_LOG(LOG_ERR, "%s:%d(%s) KESTMTDErasePartition(%s)...", kFunction, device);
    if (KESTMTDErasePartition(device) != 0) {
        QLIBCLog(LOG_ERR, "%s: KESTMTDErasePartition() fail", kFunction);
        return false;
    }
    const std::string backup = kest::updater::BackupCopy(entry);
    const std::string text =
        "/bin/dd if=\"" + backup + "\" of=\"" + std::string(device) + "\" bs=131072";
    QLIBCLog(LOG_ERR, "%s(%d): command=[%s]", kFunction, __LINE__, text.c_str());
    if (kest::updater::Execute(
            text, {"/bin/dd", "if=" + backup, std::string("of=") + device, "bs=131072"}) != 0) {
        return false;
    }
    // dd may end early without a word: what is on the flash now must be the
    // backup, or the partition is not restored.
    if (kest::updater::TransferImage(kest::updater::Transfer::kCompare, kFunction, backup.c_str(),
                                     device, entry.size, kCompareBuffer) != 0) {
        return false;
    }
    // Reached only when the contents compared equal, so a failed copy does not get its entry
    // rewritten.
    KEST_MTD_FIS_ENTRY request = kest::updater::EntryRequest(
        kest::updater::EntryName(entry).c_str(), entry.flash_base, entry.size, entry.data_length);
    if (KESTMTDModifyFISEntry(gszDevMtdPartition, &request) != 0) {
        QLIBCLog(LOG_ERR, "%s: KESTMTDModifyFISEntry() fail", kFunction);
        return false;
    }
    return true;
}

}  // namespace

int UPDTRollBack(const FIS_DIR_ENTRY *fis, int count)
{
    if (count < 1 || fis == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error ");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The directory first: every other record's entry is rewritten in it,
    // which cannot work while it is erased or half written.
    std::vector<int> order;
    // With the six partitions planned in the table's order, the directory is record 5 and the
    // order becomes 5, 0, 1, 2, 3, 4. A record without a name or device simply keeps its turn.
    for (int j = 0; j < gPatchCount; ++j) {
        const char *device =
            gPatchInfo[j].part ? SzUPDTGetDeviceByName(gPatchInfo[j].part) : nullptr;
        bool isDirectory = device != nullptr && std::string(device) == gszDevMtdPartition;
        order.insert(isDirectory ? order.begin() : order.end(), j);
    }
    bool restored = true;
    for (int j : order) {
        const PATCHINFO &record = gPatchInfo[j];
        // A partition not marked for update is left as it is, neither erased nor rewritten.
        if (record.fneedupdate != 1) {
            QLIBCLog(LOG_ERR, "%s: skip recoverying [%s]", kFunction, record.part);
            continue;
        }
        // A record that cannot be restored does not keep the others erased.
        if (!Restore(record, j, fis, count)) {
            restored = false;
        }
    }
    // Set after the loop, so one general error stands for however many partitions failed; the log
    // tells which.
    if (!restored) {
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    return 0;
}
