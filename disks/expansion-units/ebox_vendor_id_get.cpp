/*
 * Reads the vendor ID from the info file; a value that does not fit gives 0.
 */
#include "ebox_info_file.h"

namespace ebox = kest::disks::ebox;

int KESTEBoxVendorIdGet(KEST_EBOX_HANDLE *pHandle, char *szBuf, int cbBuf)
{
    if (pHandle == nullptr || szBuf == nullptr || cbBuf < 1) {
        return 0;
    }
    return ebox::InfoKey(pHandle, ebox::kKeyVendorId, szBuf, cbBuf) ? 1 : 0;
}
