/*
 * Reads the block of a disk into memory. KESTSpaceDiskBlockGet checks the disk, resets the block
 * and opens the device; ReadSpaceBlock then checks magic and version and walks the layout table,
 * seeking to each field the version holds. The result is 1 for a block read, 0 for a disk without
 * one and -1 for a failure, after which the block may be partly filled.
 */
#include <cerrno>
#include <cstring>

#include "kest_disk.h"
#include "kest_space.h"
#include "qlib_err.h"
#include "qlib_log.h"
#include "space_int.h"

namespace {

using kest::storage::BlockDisk;
using kest::storage::BlockField;
using kest::storage::BlockFieldKind;
using kest::storage::BlockPart;

// The UUIDs follow the count directly as records of fixed width, so they are read in sequence with
// no further seek.
bool ReadRaidUuids(int fd, uint32_t version, KEST_BLOCK *block)
{
    uint32_t count = 0;
    if (KESTSpaceBlockIntReadByVersion(fd, version, &count) != 0) {
        return false;
    }
    // The count comes from the disk, so it is bounded before it drives the loop.
    if (count > KEST_BLOCK_RAID_MAX) {
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        char uuid[KEST_BLOCK_RAID_UUID_SIZE + 1] = {};
        if (KESTSpaceBlockStrRead(fd, uuid, KEST_BLOCK_RAID_UUID_SIZE) != 0) {
            return false;
        }
        // Ends the text inside the record: a UUID keeps at most KEST_BLOCK_RAID_UUID_SIZE - 1
        // characters, whatever the last byte on disk was.
        uuid[KEST_BLOCK_RAID_UUID_SIZE - 1] = '\0';
        if (QLIBCSzListPush(&block->pRaidUUIDs, uuid) < 0) {
            return false;
        }
    }
    return true;
}

// Each field gets its own seek, so the order of the table rows does not matter. The caller must
// have ruled out kBlockAbsent, which is no offset.
bool ReadField(int fd, uint32_t version, const BlockField &field, KEST_BLOCK *block)
{
    if (!kest::storage::SeekToBlock(fd, field.offset[version])) {
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return false;
    }
    char *memory = reinterpret_cast<char *>(block) + field.memory;
    switch (field.kind) {
    case BlockFieldKind::kNumber:
        return KESTSpaceBlockIntReadByVersion(fd, version, reinterpret_cast<uint32_t *>(memory)) ==
               0;
    case BlockFieldKind::kText:
        // The terminator goes one past the text, so each text field in KEST_BLOCK needs at least
        // width + 1 bytes.
        memory[field.width] = '\0';
        return KESTSpaceBlockStrRead(fd, memory, field.width) == 0;
    case BlockFieldKind::kRaidCount:
        return ReadRaidUuids(fd, version, block);
    }
    return false;
}

void LogFailedPart(BlockPart part)
{
    switch (part) {
    case BlockPart::kSpace:
        QLIB_LOG(LOG_ERR, "%s:%d failed to read space info from disk kestblock");
        break;
    case BlockPart::kLvm:
        QLIB_LOG(LOG_ERR, "%s:%d failed to read LVM info into disk kestblock");
        break;
    case BlockPart::kRaid:
        QLIB_LOG(LOG_ERR, "%s:%d failed to read RAID Count from disk kestblock");
        break;
    }
}

}  // namespace

namespace kest::storage {

// Expects a reset block with a UUID list, because the UUIDs are added to the list without clearing
// it. The position of fd does not matter, as the read starts with a seek to 0.
int ReadSpaceBlock(int fd, const char *disk, KEST_BLOCK *block)
{
    if (!SeekToBlock(fd, 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d lseek failed: %s,  msg:%m", disk);
        QLIB_ERR_SET(QLIB_ERR_READ_FAILED);
        return -1;
    }
    if (KESTSpaceBlockStrRead(fd, block->szMagic, KEST_BLOCK_MAGIC_SIZE) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read kestblock into %s", disk);
        return -1;
    }
    block->szMagic[KEST_BLOCK_MAGIC_SIZE] = '\0';
    // Another magic means that the disk carries no block, which is an ordinary answer and sets no
    // error.
    if (strcmp(block->szMagic, KEST_BLOCK_MAGIC) != 0) {
        return 0;
    }
    // The version itself follows the byte-order rule of the oldest blocks.
    if (KESTSpaceBlockIntReadByVersion(fd, 0, &block->version) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read kestblock from %s", disk);
        return -1;
    }
    uint32_t version = block->version;
    // Version 0 has only the head and no field to read, so it counts as no block.
    if (version == 0) {
        return 0;
    }
    // Besides refusing unknown layouts, this bounds the index into the offset columns below.
    if (version > kBlockNewestVersion) {
        QLIB_LOG(LOG_ERR, "%s:%d bad kestblock version %d of %s", static_cast<int>(version), disk);
        QLIB_ERR_SET(QLIB_ERR_BAD_FORMAT);
        return -1;
    }
    for (size_t i = 0; i < kBlockFieldCount; ++i) {
        const BlockField &field = kBlockFields[i];
        if (field.offset[version] == kBlockAbsent) {
            continue;
        }
        if (!ReadField(fd, version, field, block)) {
            LogFailedPart(field.part);
            QLIB_LOG(LOG_ERR, "%s:%d failed to read kestblock from %s", disk);
            return -1;
        }
    }
    return 1;
}

}  // namespace kest::storage

// Takes a disk or partition name and reads from the whole disk, so "/dev/sdb5" reads "/dev/sdb".
// The block must come with its UUID list.
int KESTSpaceDiskBlockGet(const char *szDisk, KEST_BLOCK *pBlock)
{
    if (szDisk == nullptr || pBlock == nullptr || pBlock->pRaidUUIDs == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    char disk[64];
    if (KESTDiskPartitionNumRemove(szDisk, disk, sizeof disk) != 0) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters: disk path: %s", szDisk);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    DISK_PORT_TYPE port = KESTExternalDiskPortCheck(disk);
    if (port == DISK_PORT_TYPE_UNKNOWN || port == DISK_PORT_TYPE_BOOT) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters: disk path: %s", szDisk);
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Done only after the checks, so a refused call leaves the caller's block alone, while a
    // failed open leaves it reset.
    KESTSpaceBlockReset(pBlock);
    BlockDisk device(disk, O_RDONLY);
    if (device.Fd() < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open path: %s, errno=%m", disk);
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 1, QLIB_ERR_OPEN_FAILED));
        return -1;
    }
    return kest::storage::ReadSpaceBlock(device.Fd(), disk, pBlock);
}
