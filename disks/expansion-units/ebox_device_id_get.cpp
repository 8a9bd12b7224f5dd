/*
 * Copies the device id from the info file; buffers below kIdSize are refused.
 */
#include "ebox_info_file.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxDeviceIdGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    if (pHandle == nullptr || szBuf == nullptr || cbBuf < ebox::kIdSize) {
        return 0;
    }
    return ebox::InfoKey(pHandle, ebox::kKeyDeviceId, szBuf, cbBuf) ? 1 : 0;
}
