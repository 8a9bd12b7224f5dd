// The superblocks a disk of unknown origin holds, as the disk layer probes
// them: the input is the bytes at the volume header (byte 1024) and, on a
// second device, those at the superblock of sector 128. Devices are files in
// the sandbox's /dev.

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "fuzz_support.h"
#include "kest_disk.h"
#include "kest_fs.h"

namespace {

// A device holding the bytes at this offset, zeros before them.
void WriteDevice(const char *path, off_t offset, const uint8_t *data, size_t size)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    KEST_FUZZ_CHECK(fd >= 0);
    KEST_FUZZ_CHECK(size == 0 || pwrite(fd, data, size, offset) == static_cast<ssize_t>(size));
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kest::fuzz::RequireSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    WriteDevice("/dev/fuzzhdr", 1024, data, size);
    int kind = KESTFSSuperblockProbe("/dev/fuzzhdr");
    KEST_FUZZ_CHECK(size >= 256 ? kind == -1 || kind == KEST_FS_HFSPLUS || kind == KEST_FS_EXT3 ||
                                      kind == KEST_FS_EXT4
                                : kind == -1);

    WriteDevice("/dev/fuzzsb", 128 * 512, data, size);
    // The magic counts only in a whole sector: a device that ends inside it
    // is not read.
    int variant = KESTFSIsReiserVariant("fuzzsb");
    KEST_FUZZ_CHECK(variant == (size >= 512 && memcmp(data + 52, "KeStRs2Fs", 9) == 0 ? 1 : 0));
    char sector[512];
    KEST_FUZZ_CHECK(KESTReadOneSectorFromDev("/dev/fuzzsb", 128, sector) == (size >= 512 ? 0 : -1));
    return 0;
}
