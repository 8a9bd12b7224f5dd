#include "core_clock.h"
#include "kest_fs.h"
#include "progress_file_path.h"
#include "qlib_err.h"
#include "qlib_proc.h"
#include "shared_names.h"

namespace {

// While resize2fs is not seen running, this many one-second looks are made.
constexpr int kIdleLooks = 4;

}  // namespace

int KESTFSExpandProgressGet(const char *szDevPath, float *pPercent)
{
    if (szDevPath == nullptr || pPercent == nullptr) {
        if (pPercent != nullptr) {
            *pPercent = 0;
        }
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char file[kest::disks::kProgressFilePathSize];
    kest::disks::ProgressFilePath(KEST_RESIZE_PROGRESS_PREFIX, szDevPath, file);

    *pPercent = 0;
    int idle = 0;
    for (;;) {
        while (!QLIBCProcIsRunning("resize2fs")) {
            if (idle >= kIdleLooks) {
                return -1;
            }
            kest::core::PauseSeconds(1);
            ++idle;
        }
        float percent = kest::disks::ReadProgressPercent(file);
        if (percent >= 0) {
            *pPercent = percent;
            return 0;
        }
        // It runs but has written nothing yet: keep waiting while it runs.
        kest::core::PauseSeconds(1);
        idle = 1;
    }
}
