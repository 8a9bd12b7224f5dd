#include "ebox_info_file.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxHasDevice(KEST_EBOX_HANDLE *pHandle)
{
    if (pHandle == nullptr) {
        return 0;
    }
    // Measured only: a list of any length counts.
    return QLIBCFileGetKeyValue(pHandle->szInfoPath, ebox::kKeyDiskList, nullptr, 0, 0) > 1 ? 1 : 0;
}
