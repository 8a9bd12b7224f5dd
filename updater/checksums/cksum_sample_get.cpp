/*
 * Samples a path as a position, a sample value and a size. Devices, FIFOs and empty files get
 * fixed answers, links are sampled by position alone, and other files have up to four bytes
 * summed. On entry a negative *offset asks for a random position, while any other value is read as
 * position plus file size; on success it holds the position without the size.
 */
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "full_io.h"
#include "updt_cksum_list.h"

namespace {

// Fixed samples of the file kinds that have no bytes to sample.
struct FixedSample {
    long long offset;
    int sample;
};
constexpr FixedSample kBlockDevice = {117, 2552};
constexpr FixedSample kCharDevice = {130, 1814};
constexpr FixedSample kFifo = {51, 1824};
constexpr FixedSample kEmpty = {0, 2767};

int Fixed(FixedSample fixed, long long *offset, int *sample, int *size)
{
    *offset = fixed.offset;
    *sample = fixed.sample;
    *size = 0;
    return 0;
}

long long RandomBelow(long long bound)
{
    static std::mt19937_64 generator{std::random_device{}()};
    return static_cast<long long>(generator() % static_cast<unsigned long long>(bound));
}

}  // namespace

int KESTCksumSampleGet(const char *path, long long *offset, int *sample, int *size)
{
    struct stat st;
    if (path == nullptr || offset == nullptr || sample == nullptr || size == nullptr ||
        lstat(path, &st) != 0) {
        return KEST_CKSUM_ERR_LSTAT;
    }
    if (S_ISBLK(st.st_mode)) {
        return Fixed(kBlockDevice, offset, sample, size);
    }
    if (S_ISCHR(st.st_mode)) {
        return Fixed(kCharDevice, offset, sample, size);
    }
    if (S_ISFIFO(st.st_mode)) {
        return Fixed(kFifo, offset, sample, size);
    }
    // A link's size is the length of its target text.
    long long fileSize = st.st_size;
    // Must come before RandomBelow, whose modulo would divide by zero for an empty file.
    if (fileSize == 0) {
        return Fixed(kEmpty, offset, sample, size);
    }
    // With a 100-byte file, an *offset of 130 means position 30, while 90 gives -10 and is
    // refused.
    long long at = *offset >= 0 ? *offset - fileSize : RandomBelow(fileSize);
    if (at < 0) {
        return KEST_CKSUM_ERR_NEGATIVE_OFFSET;
    }
    // The target text is not read: the position itself is the sample.
    if (S_ISLNK(st.st_mode)) {
        *sample = static_cast<int>(at);
        *size = static_cast<int>(fileSize);
        *offset = at;
        return 0;
    }

    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return KEST_CKSUM_ERR_OPEN;
    }
    // Four bytes are sampled; near the end the window moves back to fit.
    if (at + 4 > fileSize) {
        // In a 10-byte file position 8 becomes 4; in a 5-byte file 2 becomes 1; below four bytes
        // it is 0. The moved position is the one returned.
        at = at > 3 ? at - 4 : (fileSize > 3 ? fileSize - 4 : 0);
    }
    if (lseek(fd, static_cast<off_t>(at), SEEK_SET) < 0) {
        close(fd);
        return KEST_CKSUM_ERR_SEEK;
    }
    unsigned char bytes[4] = {0, 0, 0, 0};
    size_t want = fileSize < 4 ? static_cast<size_t>(fileSize) : 4;
    ssize_t got = kest::base::ReadFull(fd, bytes, want);
    close(fd);
    if (got < 0 || static_cast<size_t>(got) < want) {
        return KEST_CKSUM_ERR_SHORT_READ;
    }
    *sample = bytes[0] + bytes[1] + bytes[2] + bytes[3];
    *size = static_cast<int>(static_cast<unsigned int>(fileSize));
    *offset = at;
    return 0;
}
