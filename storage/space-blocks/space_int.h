#ifndef KEST_STORAGE_SPACE_INT_H
#define KEST_STORAGE_SPACE_INT_H

// What the space superblock's reader and writer share, and the number and
// text helpers the other on-disk records of the storage pools use too.

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include "kest_space.h"
#include "qlib_defs.h"
#include "qlib_szlist.h"
#include "unique_fd.h"

QLIB_BEGIN_DECLS

// Exactly length bytes at the descriptor's position: 0, or -1 (logged).
int KESTSpaceBlockStrRead(int fd, char *szBuf, int length);
int KESTSpaceBlockStrWrite(int fd, const char *szBuf, int length);
// Four bytes read big-endian, except for a block of version 1 or less (pass
// 0 for the version field itself) whose first byte is not 0: those were
// stored little-endian. A short read sets *pValue to 0. 0, or -1 (logged).
int KESTSpaceBlockIntReadByVersion(int fd, uint32_t version, uint32_t *pValue);
// Four bytes big-endian: 0, or -1 (logged).
int KESTSpaceBlockIntWrite(int fd, uint32_t value);

QLIB_END_DECLS

namespace kest::storage {

// Which part of the block a field belongs to, as failures name it.
enum class BlockPart { kSpace, kLvm, kRaid };

enum class BlockFieldKind {
    kNumber,     // u32
    kText,       // NUL-padded to its width
    kRaidCount,  // u32 N, then N uuids of KEST_BLOCK_RAID_UUID_SIZE bytes
};

constexpr int kBlockAbsent = -1;
constexpr uint32_t kBlockNewestVersion = 5;

// One field of the block: where it lives in KEST_BLOCK and, for each version
// 0 to 5, its offset from the block's start on the disk (or kBlockAbsent).
struct BlockField {
    BlockFieldKind kind;
    BlockPart part;
    size_t memory;  // offset in KEST_BLOCK; unused for the RAID count
    int width;      // bytes on the disk
    int offset[kBlockNewestVersion + 1];
};

// The fields after the common head (magic and version) in KEST_BLOCK order.
extern const BlockField kBlockFields[];
extern const size_t kBlockFieldCount;

// Reads until `length` bytes are in: the bytes read (fewer at the end of
// the device or on an error, errno telling which: 0 at the end).
int ReadFully(int fd, void *buffer, int length);

// The version whose layout a block of `version` is written in: 3 and 5 their
// own, 1 and 2 raised to 5 (their own layouts hold less than the record),
// every other the version-4 layout.
uint32_t BlockWriteLayout(uint32_t version);

// To `offset` bytes into the block of an open disk: true, or false with errno.
inline bool SeekToBlock(int fd, int offset)
{
    off_t at = static_cast<off_t>(KEST_BLOCK_DISK_OFFSET) + offset;
    return lseek(fd, at, SEEK_SET) == at;
}

// Reads the block of an open disk (`disk` names it in the log lines) into a
// block just reset: 1, 0 when it has none, -1.
int ReadSpaceBlock(int fd, const char *disk, KEST_BLOCK *block);

// A whole disk opened for its block; closed when it goes.
class BlockDisk {
public:
    BlockDisk(const char *path, int flags) : fd_(open(path, flags | O_CLOEXEC)) {}

    int Fd() const { return fd_.Get(); }
    // To `offset` bytes into the block: true, or false with errno.
    bool SeekTo(int offset) const { return SeekToBlock(fd_.Get(), offset); }
    // True when the disk closed cleanly.
    bool Close()
    {
        int fd = fd_.Release();
        return fd < 0 || close(fd) == 0;
    }

private:
    kest::base::UniqueFd fd_;
};

}  // namespace kest::storage

#endif
