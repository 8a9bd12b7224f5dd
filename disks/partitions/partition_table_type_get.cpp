/*
 * Reads a disk's first sector and tells from it whether the partition table is missing, MS-DOS or
 * GPT. The type is stored only after the sector has been read.
 */
#include <cerrno>

#include "kest_disk.h"
#include "kest_partition.h"
#include "qlib_err.h"
#include "qlib_log.h"

int KESTPartitionTableTypeGet(const char *szDevice, int *pType)
{
    if (szDevice == nullptr || pType == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTReadOneSectorF");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    unsigned char sector[512];
    if (KESTReadOneSectorFromDev(szDevice, 0, sector) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]",
                 szDevice, QLIBCErrGet());
        return -1;
    }
    int type = KEST_PARTITION_TABLE_NONE;
    if (sector[510] == 0x55 && sector[511] == 0xAA) {
        type = KEST_PARTITION_TABLE_MSDOS;
        for (int entry = 0; entry < 4; ++entry) {
            // A GPT disk carries a protective entry of type 0xEE. The type bytes of the four
            // entries sit at 450, 466, 482 and 498, and one match is enough.
            if (sector[446 + 16 * entry + 4] == 0xEE) {
                type = KEST_PARTITION_TABLE_GPT;
            }
        }
    }
    QLIB_LOG(LOG_ERR, "%s:%d pTable %d", type);
    *pType = type;
    return 0;
}
