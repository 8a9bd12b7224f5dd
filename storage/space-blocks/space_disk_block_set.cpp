/*
 * Writes one space superblock to the whole disk behind each usable entry of a list.
 * KESTSpaceDiskBlockSet checks the arguments, passes over empty entries and members of high
 * arrays, turns a partition path into its disk and hands that to WriteBlock. There the magic and
 * version go first, then the fields of kBlockFields at the offsets of the chosen layout. The
 * writers share the descriptor's position, so each seek has to come right before the bytes it
 * places. The first refused disk or failed write ends the call, and disks already written keep the
 * new block.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <string>
#include <sys/stat.h>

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

constexpr int kHighArrayFirst = 101;

// Whether the disk is a member of an array above md100, which keeps no
// space superblock on its disks.
bool InHighArray(const char *disk)
{
    // Sysfs names members without /dev/: for /dev/sda5 and md101 the path tested below is
    // /sys/block/md101/md/dev-sda5.
    const char *name = strncmp(disk, "/dev/", 5) == 0 ? disk + 5 : disk;
    glob_t arrays{};
    bool member = false;
    if (glob("/sys/block/md*", 0, nullptr, &arrays) == 0) {
        for (size_t i = 0; !member && i < arrays.gl_pathc; ++i) {
            const char *digits = arrays.gl_pathv[i] + strlen("/sys/block/md");
            // A name with no digit straight after md is skipped, as is a number below 101: md100
            // is passed over, md101 is looked at.
            if (strspn(digits, "0123456789") == 0 || atoi(digits) < kHighArrayFirst) {
                continue;
            }
            std::string path = std::string(arrays.gl_pathv[i]) + "/md/dev-" + name;
            struct stat st;
            member = stat(path.c_str(), &st) == 0;
        }
    }
    globfree(&arrays);
    return member;
}

// The text at its full width, NUL-padded (none when it fills the field).
bool WriteText(int fd, const char *text, int width)
{
    // strnlen stops at the width, so a text that fills its field without a NUL is not read past
    // its end. Three characters in a field of 8 get five NULs, which also cover what a longer old
    // text left on the disk.
    std::string field(text, strnlen(text, static_cast<size_t>(width)));
    field.resize(static_cast<size_t>(width), '\0');
    return KESTSpaceBlockStrWrite(fd, field.data(), width) == 0;
}

bool WriteRaidUuids(int fd, const QLIBSZLIST *uuids)
{
    int count = QLIBCSzListCount(uuids);
    if (count > KEST_BLOCK_RAID_MAX) {
        // A reader takes a larger count for a broken block.
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return false;
    }
    // The count and the uuids follow one another from the position WriteField sought, with no seek
    // between them.
    if (KESTSpaceBlockIntWrite(fd, static_cast<uint32_t>(count)) != 0) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Each uuid takes KEST_BLOCK_RAID_UUID_SIZE bytes: the text cut or padded to one less,
        // then one closing byte, so a long uuid cannot shift the next one.
        if (!WriteText(fd, QLIBCSzListItem(uuids, i), KEST_BLOCK_RAID_UUID_SIZE - 1) ||
            KESTSpaceBlockStrWrite(fd, "", 1) != 0) {
            return false;
        }
    }
    return true;
}

bool WriteField(const BlockDisk &disk, uint32_t layout, const BlockField &field,
                const KEST_BLOCK *block)
{
    if (!disk.SeekTo(field.offset[layout])) {
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return false;
    }
    int fd = disk.Fd();
    // The table gives a byte offset into KEST_BLOCK, and the kind decides how the bytes there are
    // read, so a row's kind must match the member's type.
    const char *memory = reinterpret_cast<const char *>(block) + field.memory;
    switch (field.kind) {
    case BlockFieldKind::kNumber:
        return KESTSpaceBlockIntWrite(fd, *reinterpret_cast<const uint32_t *>(memory)) == 0;
    case BlockFieldKind::kText:
        return WriteText(fd, memory, field.width);
    case BlockFieldKind::kRaidCount:
        return WriteRaidUuids(fd, block->pRaidUUIDs);
    }
    return false;
}

void LogFailedPart(BlockPart part)
{
    if (part == BlockPart::kSpace) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write space info into disk kestblock");
    } else {
        QLIB_LOG(LOG_ERR, "%s:%d failed to write LVM info into disk kestblock");
    }
}

int WriteBlock(const char *disk, const KEST_BLOCK *block)
{
    BlockDisk device(disk, O_WRONLY);
    if (device.Fd() < 0) {
        QLIB_LOG(LOG_ERR, "%s:%d Failed to open path: %s, errno=%m", disk);
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 1, QLIB_ERR_OPEN_FAILED));
        return -1;
    }
    if (!device.SeekTo(0)) {
        QLIB_LOG(LOG_ERR, "%s:%d lseek failed: %s,  msg:%m", disk);
        QLIB_ERR_SET(QLIB_ERR_WRITE_FAILED);
        return -1;
    }
    // Version 2 is written with layout 5 and the number 5, version 3 keeps 3 for both, and version
    // 0 keeps its number over layout 4.
    uint32_t layout = kest::storage::BlockWriteLayout(block->version);
    // An old version number over a newer layout would read back wrong.
    uint32_t version = block->version == 1 || block->version == 2 ? layout : block->version;
    // The magic and version have no table row, so a failure there is reported as the space part.
    // The loop stops at the first field that fails, which leaves that field's part here.
    BlockPart failed = BlockPart::kSpace;
    bool written = WriteText(device.Fd(), block->szMagic, KEST_BLOCK_MAGIC_SIZE) &&
                   KESTSpaceBlockIntWrite(device.Fd(), version) == 0;
    for (size_t i = 0; written && i < kest::storage::kBlockFieldCount; ++i) {
        const BlockField &field = kest::storage::kBlockFields[i];
        if (field.offset[layout] != kest::storage::kBlockAbsent) {
            written = WriteField(device, layout, field, block);
            failed = field.part;
        }
    }
    // A write error may show up only at fsync or close, so both must pass before the disk counts
    // as written.
    if (written && (fsync(device.Fd()) != 0 || !device.Close())) {
        QLIB_ERR_SET(QLIBCErrFromErrno(errno, 1, QLIB_ERR_WRITE_FAILED));
        written = false;
    }
    if (!written) {
        LogFailedPart(failed);
        QLIB_LOG(LOG_ERR, "%s:%d failed to write kestblock into %s", disk);
        return -1;
    }
    return 0;
}

}  // namespace

int KESTSpaceDiskBlockSet(const QLIBSZLIST *pDisks, const KEST_BLOCK *pBlock)
{
    if (pDisks == nullptr || pBlock == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d Bad parameters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // A block without RAID uuids still needs an empty list. The check stands here so that no disk
    // is touched first.
    if (pBlock->pRaidUUIDs == nullptr) {
        QLIB_LOG(LOG_ERR, "%s:%d bad paramters");
        QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    for (int i = 0; i < QLIBCSzListCount(pDisks); ++i) {
        const char *entry = QLIBCSzListItem(pDisks, i);
        if (entry == nullptr || entry[0] == '\0') {
            QLIB_LOG(LOG_ERR, "%s:%d BAD PARAMETERS");
            continue;
        }
        // Tested before the partition number goes, since the array's member may be the partition
        // itself.
        if (InHighArray(entry)) {
            continue;
        }
        char disk[64];
        // Stays unknown when no disk path can be made from the entry, so the check below refuses
        // that case too.
        DISK_PORT_TYPE port = DISK_PORT_TYPE_UNKNOWN;
        if (KESTDiskPartitionNumRemove(entry, disk, sizeof disk) == 0) {
            port = KESTExternalDiskPortCheck(disk);
        }
        if (port == DISK_PORT_TYPE_UNKNOWN || port == DISK_PORT_TYPE_BOOT) {
            QLIB_LOG(LOG_ERR, "%s:%d bad paramters: disk path: %s", entry);
            QLIB_ERR_SET(QLIB_ERR_BAD_PARAMETER);
            return -1;
        }
        if (WriteBlock(disk, pBlock) != 0) {
            return -1;
        }
    }
    return 0;
}
