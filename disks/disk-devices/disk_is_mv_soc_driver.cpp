/*
 * Checks whether a disk hangs on a SCSI host whose proc_name is kMvSocDriver. The last component
 * of the path goes into a glob pattern under /sys/block, and the files found are read until one
 * matches. Finding no file gives 0 and not an error, as for a partition such as "sda1", since
 * /sys/block lists whole disks.
 */
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <string>

#include "disk_name.h"
#include "kest_disk.h"
#include "qlib_err.h"
#include "qlib_log.h"

namespace {

// The SCSI host driver's name, as the appliance kernel shows it beside the
// disk's host.
constexpr const char *kMvSocDriver = "mvSata\n";

}  // namespace

int KESTDiskIsMvSocDriver(const char *szDevicePath)
{
    if (szDevicePath == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const char *name = kest::disks::LastComponent(szDevicePath);
    if (!kest::disks::IsBareName(name)) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameter");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The device entry is a link, so the two steps up start from its target and not from
    // /sys/block.
    std::string pattern = std::string("/sys/block/") + name + "/device/../../scsi*/proc_name";
    glob_t found;
    int result = glob(pattern.c_str(), 0, nullptr, &found);
    if (result == GLOB_NOMATCH) {
        return 0;
    }
    if (result != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Can't get sata chip name from pattern %s", pattern.c_str());
        globfree(&found);
        QLIB_ERR_SET(QLIB_ERR_OPERATION_FAILED);
        return -1;
    }
    int mvSoc = 0;
    for (size_t i = 0; i < found.gl_pathc && mvSoc == 0; ++i) {
        kest::disks::File file = kest::disks::OpenFile(found.gl_pathv[i]);
        if (!file) {
            QLIB_LOG(LOG_ERR, "%s:%d can't open %s", found.gl_pathv[i]);
            continue;
        }
        char text[16] = "";
        // A null return must skip the compare: text could still be empty, and a compare over zero
        // characters counts as equal.
        if (fgets(text, sizeof text, file.get()) == nullptr) {
            continue;
        }
        // What was read is compared over its own length: "mvSata" without
        // its line end passes too.
        mvSoc = strncmp(kMvSocDriver, text, strlen(text)) == 0 ? 1 : 0;
    }
    globfree(&found);
    return mvSoc;
}
