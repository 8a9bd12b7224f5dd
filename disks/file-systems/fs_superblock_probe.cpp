/*
 * Tells HFS+, ext3 and ext4 apart by reading the device itself, so the file system need not be
 * mounted. One block is read whole, then tested for the HFS+ signature and after that for the ext
 * magic.
 */
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "kest_fs.h"
#include "qlib_err.h"

namespace {

// 256 bytes from byte 1024 of the device: the HFS+ volume header, or the ext
// superblock.
constexpr off_t kProbeOffset = 1024;
constexpr size_t kProbeSize = 256;
constexpr size_t kHfsSignature = 0;
constexpr size_t kExtMagic = 56;
constexpr size_t kExtIncompatFeatures = 96;
constexpr uint32_t kExtFeatureExtents = 0x40;

// Starts at the highest byte: 48 2B becomes 0x2B, then 0x2B48. That is why the signature "H+", in
// reading order on disk, is compared as 0x2B48.
uint32_t LittleEndian(const uint8_t *bytes, int width)
{
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

}  // namespace

int KESTFSSuperblockProbe(const char *szDevPath)
{
    QLIB_ARG_CHECK_TEXT(szDevPath != nullptr, "((void *)0) != szDevPath", 0, -1);
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIB_ERR_SET(QLIB_ERR_OPEN_FAILED);
        return -1;
    }
    uint8_t block[kProbeSize];
    int code = QLIB_ERR_NONE;
    if (lseek(fd, kProbeOffset, SEEK_SET) != kProbeOffset) {
        code = QLIB_ERR_OPERATION_FAILED;
    } else {
        size_t done = 0;
        ssize_t got = 1;
        // A read may return less than asked, so it goes on until the block is full; 0 is the end
        // of the device, and an interrupted read is tried again.
        while (done < kProbeSize && got > 0) {
            got = read(fd, block + done, kProbeSize - done);
            if (got > 0) {
                done += static_cast<size_t>(got);
            } else if (got < 0 && errno == EINTR) {
                got = 1;
            }
        }
        if (done < kProbeSize) {
            code = QLIB_ERR_READ_FAILED;
        }
    }
    close(fd);
    if (code != QLIB_ERR_NONE) {
        QLIB_ERR_SET(code);
        return -1;
    }
    uint32_t hfs = LittleEndian(block + kHfsSignature, 2);
    if (hfs == 0x2B48 || hfs == 0x5848) {  // "H+", "HX"
        return KEST_FS_HFSPLUS;
    }
    if (LittleEndian(block + kExtMagic, 2) == 0xEF53) {
        // The magic is common to the ext family; without the extents feature the answer is ext3.
        return (LittleEndian(block + kExtIncompatFeatures, 4) & kExtFeatureExtents) != 0
                   ? KEST_FS_EXT4
                   : KEST_FS_EXT3;
    }
    QLIB_ERR_SET(QLIB_ERR_NOT_PERMITTED);
    return -1;
}
