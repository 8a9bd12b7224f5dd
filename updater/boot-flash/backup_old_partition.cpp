#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "backup_folder.h"
#include "commands/command.h"
#include "entry_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_report.h"

using kest::updater::BackupCopy;

namespace {

// A copy that dd ended early would be restored as a partition cut short.
bool HoldsPartition(const std::string &copy, const FIS_DIR_ENTRY &entry)
{
    struct stat st;
    if (stat(copy.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) == entry.size) {
        return true;
    }
    QLIB_LOG_FUNC(LOG_ERR, "%s(%d): %s does not hold the 0x%08lX bytes of its partition",
                  copy.c_str(), static_cast<unsigned long>(entry.size));
    return false;
}

}  // namespace

int UPDTBackupOldPartition(const FIS_DIR_ENTRY *fis, int count)
{
    if (count < 1 || fis == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error ");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::string folder = kest::updater::BackupFolder();
    // After a rollback that failed it is the only copy of the flash as it
    // was: it is this run's backup, never written over.
    std::vector<FIS_DIR_ENTRY> kept;
    if (kest::updater::ReadCompleteBackup(kept)) {
        QLIB_LOG(LOG_ERR, "%s:%d keep the complete backup of an earlier run in %s", folder.c_str());
        return 0;
    }
    if (access(folder.c_str(), F_OK) == 0) {
        QLIB_LOG(LOG_ERR, "%s:%d replace the incomplete backup in %s", folder.c_str());
    }
    // The commands run without a shell: the logged lines only show them.
    std::string text = "/bin/rm -rf " + folder + "; /bin/mkdir -p " + folder;
    QLIBCLog(LOG_ERR, "szCmd=[%s]", text.c_str());
    kest::updater::Run({"/bin/rm", "-rf", folder});
    if (kest::updater::Execute(text, {"/bin/mkdir", "-p", folder}) != 0) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        std::string name = kest::updater::EntryName(fis[i]);
        const char *device = SzUPDTGetDeviceByName(name.c_str());
        if (device == nullptr) {
            QLIB_LOG_FUNC(LOG_ERR, "%s(%d): fail to get device path");
            return -1;
        }
        const std::string copy = BackupCopy(fis[i]);
        text = "/bin/dd if=\"" + std::string(device) + "\" of=\"" + copy + "\" bs=16384";
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): command=[%s]", text.c_str());
        if (kest::updater::Execute(
                text, {"/bin/dd", std::string("if=") + device, "of=" + copy, "bs=16384"}) != 0 ||
            !HoldsPartition(copy, fis[i])) {
            return -1;
        }
        UPDTSetProgress('P', 30 + 5 * i);
    }
    return kest::updater::MarkBackupComplete(fis, count) ? 0 : -1;
}
