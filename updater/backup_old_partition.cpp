/*
 * Copies each partition named in the flash directory into the backup folder of the work directory,
 * with one dd run per entry. The folder is cleared and made first; then each entry's name is
 * looked up to get its device, and the copy is named mtd_ plus that name. The first failed lookup
 * or copy ends the run with -1 and leaves the copies made so far where they are.
 */
#include <string>

#include "command.h"
#include "entry_name.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "updt_flash.h"
#include "updt_patch.h"
#include "updt_report.h"
#include "updt_workdir.h"

int UPDTBackupOldPartition(const FIS_DIR_ENTRY *fis, int count)
{
    if (count < 1 || fis == nullptr) {
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): parameter error ");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The commands run without a shell: the logged lines only show them.
    const std::string folder = std::string(gszWorkDir) + "/" + UPDT_BACKUP_FOLDER;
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
        text = "/bin/dd if=\"" + std::string(device) + "\" of=\"" + folder + "/mtd_" + name +
               "\" bs=16384";
        QLIB_LOG_FUNC(LOG_ERR, "%s(%d): command=[%s]", text.c_str());
        if (kest::updater::Execute(text, {"/bin/dd", std::string("if=") + device,
                                          "of=" + folder + "/mtd_" + name, "bs=16384"}) != 0) {
            return -1;
        }
        // Progress starts at 30 and grows by 5 per finished copy: the third entry, i = 2, reports
        // 40.
        UPDTSetProgress('P', 30 + 5 * i);
    }
    return 0;
}
