/*
 * Tests whether a disk has the layout and marker of a backup disk; 0 means yes, -1 means no or an
 * error. The checks run from the boot signature to the type and start of the first partition, then
 * to the sector just before that partition. The file system id is stored before the marker is
 * read, so both outputs may be filled although the result is -1.
 */
#include <cstdint>
#include <cstring>

#include "kest_disk.h"
#include "kest_fs.h"
#include "kest_usb.h"
#include "qlib_err.h"
#include "qlib_file.h"
#include "qlib_info.h"
#include "qlib_log.h"

namespace {

constexpr size_t kSignature = 510;
constexpr size_t kFirstEntry = 446;
// 446 + 4 = 450 is the type byte, and 446 + 8 = 454 begins the start sector.
constexpr size_t kTypeOffset = kFirstEntry + 4;
constexpr size_t kStartOffset = kFirstEntry + 8;

constexpr uint8_t kTypeNtfs = 0x07;
constexpr uint8_t kTypeFat32 = 0x0B;
constexpr uint8_t kTypeLinux = 0x83;

// Bytes 00 08 00 00 give 8 << 8 = 2048, on hosts of either byte order.
uint32_t Le32(const uint8_t *bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// The data partition's file system: the appliance's ReiserFS variant, an ext
// superblock, or (for neither) the model's default file system; the type byte
// of an NTFS or FAT32 partition has the last word.
int DataPartitionFsId(const char *disk, uint8_t type)
{
    int id = KEST_FS_UNKNOWN;
    char partition[64];
    if (KESTDiskDevicePartitionPathGet(disk, 1, partition, sizeof partition) == 0) {
        if (KESTFSIsReiserVariant(partition) == 1) {
            id = KEST_FS_REISERFS;
        } else {
            id = KESTGetExtTypeByDev(partition);
        }
    }
    if (id == KEST_FS_UNKNOWN) {
        char name[16] = "";
        if (QLIBCFileGetKeyValue(QLIB_INFO_DEFAULTS_CONF, "defaultfs", name, sizeof name, 0) <= 0) {
            strcpy(name, "reiserfs");
        }
        int fallback = KESTGetFSIdByName(name);
        // A configured name outside these three leaves the id unknown.
        id = fallback == KEST_FS_REISERFS || fallback == KEST_FS_EXT3 || fallback == KEST_FS_EXT4
                 ? fallback
                 : KEST_FS_UNKNOWN;
    }
    // Runs last so that the type byte overrides both the probe and the default.
    if (type == kTypeNtfs) {
        id = KEST_FS_NTFS;
    } else if (type == kTypeFat32) {
        id = KEST_FS_VFAT;
    }
    return id;
}

}  // namespace

int KESTUSBBkpIsDevBkpDisk(const char *szDevPath, void *pSector, int *pFsId)
{
    if (szDevPath == nullptr || pSector == nullptr || pFsId == nullptr) {
        return -1;
    }
    uint8_t mbr[512];
    if (KESTReadOneSectorFromDev(szDevPath, 0, mbr) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d KESTReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]",
                 szDevPath, QLIBCErrGet());
        return -1;
    }
    if (mbr[kSignature] != 0x55 || mbr[kSignature + 1] != 0xAA) {
        QLIB_LOG(LOG_DEBUG, "%s:%d No DOS signature.");
        return -1;
    }
    uint8_t type = mbr[kTypeOffset];
    if (type != kTypeNtfs && type != kTypeFat32 && type != kTypeLinux) {
        QLIB_LOG(LOG_DEBUG, "%s:%d partition type is neither NTFS, FAT nor Linux.");
        return -1;
    }
    if (Le32(mbr + kStartOffset) != KEST_USB_BKP_START_SECTOR) {
        return -1;
    }
    *pFsId = DataPartitionFsId(szDevPath, type);
    // pSector must have room for a whole sector; the caller gets its content.
    if (KESTReadOneSectorFromDev(szDevPath, KEST_USB_BKP_START_SECTOR - 1, pSector) != 0) {
        return -1;
    }
    return memcmp(pSector, KEST_USB_BKP_MARKER, sizeof KEST_USB_BKP_MARKER) == 0 ? 0 : -1;
}
