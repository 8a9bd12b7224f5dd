/*
 * Decides whether an unpacked update package may go onto this system. UPDTAnalyze hands over to
 * CheckPackage, which reads the package's version record first because the later checks take their
 * sizes, unique string and build number from it. The checks then run in order and the first one
 * that fails ends the run, its code becoming the result. An installer run goes through one more
 * check, against the system on the disks, and unmounts the scratch root at the end.
 */
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "kest_fs.h"
#include "kest_volume.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "qlib_szlist.h"
#include "updt_analyze.h"
#include "updt_message.h"
#include "updt_mount.h"
#include "updt_report.h"
#include "updt_workdir.h"

namespace {

// The packages are staged on an internal volume, so one of them needs more
// than needKB free; a system without internal volumes is not held back.
int CheckPackageSize(int64_t needKB)
{
    QLIBSZLIST *list = QLIBCSzListAlloc(1024);
    if (!list) {
        return -1;
    }
    FS_PATH_FILTER filter = {"/volume", KEST_FS_FILTER_RW};
    int err = 0;
    if (KESTFSPathEnum(&filter, &list) < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to enumerate file system path, errno=%d \n", QLIBCErrGet());
        err = -1;
    } else {
        int count = QLIBCSzListCount(list);
        int external = 0;
        bool found = false;
        // The loop ends at the first internal volume with enough room, so external may then cover
        // just part of the list. It equals count only when no path was internal, and err then
        // stays 0.
        for (int i = 0; i < count && !found; ++i) {
            const char *szPath = QLIBCSzListItem(list, i);
            KEST_VOLUME_NUM num = {};
            if (KESTVolumePathNumParse(szPath, &num) != 1 || num.type != KEST_VOLUME_INTERNAL) {
                ++external;
                continue;
            }
            uint64_t freeKB = KESTGetFSAvailSize(szPath) >> 10;
            found = freeKB > static_cast<uint64_t>(needKB);
        }
        if (external < count) {
            QLIB_LOG(LOG_ERR, "%s:%d [%s] Find [%d] internal volume, external volume count= [%d]",
                     __func__, count, external);
            if (!found) {
                char szMessage[160];
                // The shift drops the fraction of a MB and the added 1 rounds up: for 600000 KB,
                // 600000 >> 10 is 585 and the text says 586.00 MB.
                snprintf(
                    szMessage, sizeof(szMessage),
                    "Insufficient capacity for update. Please make sure the volume has at least %.2f MB "
                    "available.",
                    static_cast<double>((needKB >> 10) + 1));
                UPDTSetMessage(szMessage);
                err = -1;
            }
        }
    }
    QLIBCSzListFree(list);
    QLIB_LOG(LOG_ERR, "%s:%d %s, err=%d", __func__, err);
    return err;
}

int CheckPackage(int fNetInstall, UPDT_VERSION_INFO *pPackage)
{
    int code = 0;
    if (UPDTReadPatchVersion(gszWorkDir, pPackage, &code) < 0) {
        return code;
    }
    if (!UPDTCheckSysPartitionSize(pPackage->extractSize)) {
        UPDTSetMessage(
            "System volume is insufficient to extract upgrade patch, please backup all files and restore "
            "to factory default.");
        return UPDT_ERR_BOOTMEDIA_SPACE;
    }
    UPDT_VERSION_INFO running;
    if (UPDTReadSysVersion("/", &running, &code) < 0 ||
        UPDTCheckVersion(&running, pPackage, fNetInstall, 0, &code) < 0) {
        return code;
    }
    if (strncasecmp(running.szUnique, pPackage->szUnique, 32) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Org Unique = [%s], New Unique=[%s]", running.szUnique,
                 pPackage->szUnique);
        return UPDT_ERR_COMPANY;
    }
    // A negative size counts as 0, and a size whose double would overflow becomes INT64_MAX. A
    // package of 300000 KB thus asks for more than 600000 KB free.
    int64_t packageKB = pPackage->packageExtractSize < 0 ? 0 : pPackage->packageExtractSize;
    if (CheckPackageSize(packageKB > INT64_MAX / 2 ? INT64_MAX : 2 * packageKB) < 0) {
        return UPDT_ERR_BOOTMEDIA_SPACE;
    }
    // An installer also checks the system already on the disks: an upgrade
    // must not go back to an older build than the one installed there.
    return fNetInstall ? UPDTCheckDiskSystem(gszWorkDir) : 0;
}

}  // namespace

int UPDTAnalyze(int fNetInstall, UPDT_VERSION_INFO *pPackage)
{
    UPDT_VERSION_INFO scratch;
    if (!pPackage) {
        pPackage = &scratch;
    }
    int result = CheckPackage(fNetInstall, pPackage);
    // UPDTCheckDiskSystem leaves the scratch root mounted whatever its version checks return, so
    // this has to come after CheckPackage.
    if (fNetInstall) {
        UPDTUmount(UPDT_SCRATCH_ROOT);
    }
    return result;
}
