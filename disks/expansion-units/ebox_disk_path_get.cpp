/*
 * Copies the disk list from the info file; buffers below kDiskListSize are refused.
 */
#include "ebox_info_file.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxDiskPathGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    if (pHandle == nullptr || szBuf == nullptr || cbBuf < ebox::kDiskListSize) {
        return 0;
    }
    return ebox::InfoKey(pHandle, ebox::kKeyDiskList, szBuf, cbBuf) ? 1 : 0;
}
