#include <string>

#include "migration_log.h"
#include "migration_steps.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_szhash.h"
#include "step_marks.h"

namespace {

constexpr const char *kMark = "migrated_disk_warning_percent";

// Each key takes the value of the one after it, the last the first's: the
// USB value becomes the SD card's, the SD card's the eSATA one's and the
// eSATA one's the USB one's.
struct Rotation {
    const char *keys[3];
};

constexpr Rotation kRotations[] = {
    {{"usb_disk_warning_percent", "sdcard_warning_percent", "esata_disk_warning_percent"}},
    {{"usb_partition_warning_percent", "sdcard_partition_warning_percent",
      "esata_partition_warning_percent"}},
};

}  // namespace

int UpdateDiskWarningPercent(void)
{
    if (kest::migration::MarkedDone(kMark)) {
        return 0;
    }
    // Every value is read before any is written: a missing one leaves the
    // settings as they were.
    std::string values[2][3];
    for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 3; ++k) {
            char value[32] = "";
            if (QLIBCFileGetKeyValue(QLIB_INFO_CONF, kRotations[r].keys[k], value, sizeof value,
                                     0) <= 0) {
                MIGRATION_LOG(LOG_ERR, "%s:%d Failed to get key %s from file %s.",
                              kRotations[r].keys[k], QLIB_INFO_CONF);
                return -1;
            }
            values[r][k] = value;
        }
    }
    QLIBSZHASH *keys = QLIBCSzHashAlloc(1024);
    bool filled = keys != nullptr;
    for (int r = 0; r < 2 && filled; ++r) {
        for (int k = 0; k < 3 && filled; ++k) {
            filled = QLIBCSzHashSetValue(&keys, kRotations[r].keys[k],
                                         values[r][(k + 1) % 3].c_str()) >= 0;
        }
    }
    filled = filled && QLIBCSzHashSetValue(&keys, kMark, "yes") >= 0;
    bool written =
        filled && QLIBCFileSetKeys(QLIB_INFO_CONF, keys, nullptr, QLIB_INFO_PAIR_FORMAT) >= 0;
    QLIBCSzHashFree(keys);
    if (!written) {
        for (const Rotation &rotation : kRotations) {
            for (const char *key : rotation.keys) {
                MIGRATION_LOG(LOG_ERR, "%s:%d Failed to Set key %s to file %s.", key,
                              QLIB_INFO_CONF);
            }
        }
        return -1;
    }
    return 0;
}
