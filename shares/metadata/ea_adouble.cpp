/*
 * Reads AppleDouble files through an open descriptor and builds the head of new ones. ReadMacFlags
 * and ReadResourceParts both take the header first, because its count sizes the descriptor table,
 * then find entries by id and read the data at the offsets those entries give. Failures come back
 * as error codes and are not set as the library's error here, which leaves reporting to the
 * caller.
 */
#include "ea_adouble.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "eas_layout.h"
#include "qlib_err.h"

namespace kest::shares::ea {

using eas::Get16;
using eas::Get32;
using eas::Put16;
using eas::Put32;

namespace {

bool ReadExactly(int fd, void *buffer, size_t count, uint64_t offset)
{
    // A short read need not set errno, so a stale value from an earlier call could pass for an I/O
    // error.
    errno = 0;
    return eas::ReadAt(fd, buffer, count, offset);
}

}  // namespace

bool ReadAdoubleHeader(int fd, AdoubleHeader *header)
{
    if (!ReadExactly(fd, header->raw, sizeof header->raw, 0)) {
        return false;
    }
    header->magic = Get32(header->raw);
    header->version = Get32(header->raw + 4);
    // Bytes 8 to 23 are filler and stay only in raw, so the count sits at 24.
    header->count = Get16(header->raw + 24);
    return true;
}

bool ReadAdoubleDescriptors(int fd, const AdoubleHeader &header,
                            std::vector<KEST_EAS_DESCRIPTOR> &descriptors)
{
    // All of them in one read: a count the file cannot hold fails before
    // anything is kept.
    std::vector<uint8_t> raw(size_t{header.count} * kAdoubleDescriptorSize);
    // A count of 0 skips the read and gives an empty list, not a failure. A count of 2 reads 24
    // bytes from offset 26; the 16-bit count limits the table to 65535 * 12 = 786420 bytes.
    if (!raw.empty() && !ReadExactly(fd, raw.data(), raw.size(), kAdoubleHeaderSize)) {
        return false;
    }
    descriptors.clear();
    for (size_t at = 0; at < raw.size(); at += kAdoubleDescriptorSize) {
        const uint8_t *d = raw.data() + at;
        descriptors.push_back({Get32(d), Get32(d + 4), Get32(d + 8)});
    }
    return true;
}

const KEST_EAS_DESCRIPTOR *FindDescriptor(const std::vector<KEST_EAS_DESCRIPTOR> &descriptors,
                                          uint32_t id)
{
    for (const KEST_EAS_DESCRIPTOR &d : descriptors) {
        if (d.id == id) {
            // Points into the caller's vector, so it holds only while that vector lives and is not
            // changed.
            return &d;
        }
    }
    return nullptr;
}

int ReadMacFlags(int fd, MacFlags *flags)
{
    AdoubleHeader header;
    std::vector<KEST_EAS_DESCRIPTOR> descriptors;
    if (!ReadAdoubleHeader(fd, &header)) {
        return QLIB_ERR_READ_FAILED;
    }
    if (header.version != KEST_EAS_VERSION) {
        return QLIB_ERR_BAD_FORMAT;
    }
    if (!ReadAdoubleDescriptors(fd, header, descriptors)) {
        return QLIB_ERR_READ_FAILED;
    }
    const KEST_EAS_DESCRIPTOR *finder = FindDescriptor(descriptors, KEST_EAS_ID_FINDER_INFO);
    const KEST_EAS_DESCRIPTOR *afp = FindDescriptor(descriptors, kAdoubleIdAfpFileInfo);
    // One of the two entries is enough; each adds what it has.
    if (finder == nullptr && afp == nullptr) {
        return QLIB_ERR_BAD_FORMAT;
    }
    uint8_t word[2];
    if (afp != nullptr) {
        // The AFP attributes follow the 2 bytes of the file info's version.
        if (!ReadExactly(fd, word, sizeof word, uint64_t{afp->offset} + 2)) {
            return QLIB_ERR_READ_FAILED;
        }
        // Flags are OR-ed in, so one already set is never cleared: a word of 0x0021 sets both.
        flags->readOnly = flags->readOnly || (Get16(word) & 0x0020) != 0;
        flags->hidden = flags->hidden || (Get16(word) & 0x0001) != 0;
    }
    if (finder != nullptr) {
        // The Finder flags are bytes 8 and 9 of the Finder info.
        if (!ReadExactly(fd, word, sizeof word, uint64_t{finder->offset} + 8)) {
            return QLIB_ERR_READ_FAILED;
        }
        flags->hidden = flags->hidden || (Get16(word) & 0x4000) != 0;
    }
    return 0;
}

int ReadResourceParts(int fd, std::vector<uint8_t> &finderInfo, std::vector<uint8_t> &fork)
{
    AdoubleHeader header;
    std::vector<KEST_EAS_DESCRIPTOR> descriptors;
    if (!ReadAdoubleHeader(fd, &header) || header.version != KEST_EAS_VERSION ||
        !ReadAdoubleDescriptors(fd, header, descriptors)) {
        return QLIB_ERR_READ_FAILED;
    }
    const KEST_EAS_DESCRIPTOR *finder = FindDescriptor(descriptors, KEST_EAS_ID_FINDER_INFO);
    const KEST_EAS_DESCRIPTOR *rfork = FindDescriptor(descriptors, KEST_EAS_ID_RFORK);
    // An offset of 0 would point at the header itself, so such an entry counts as missing.
    if (finder == nullptr || rfork == nullptr || finder->offset == 0 || rfork->offset == 0) {
        return QLIB_ERR_OPERATION_FAILED;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        return QLIB_ERR_READ_FAILED;
    }
    // A length the file cannot hold is refused before its buffer is made.
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // The sums are made in 64 bits so that a large offset cannot wrap past the check. A fork at 82
    // of length 100 needs a file of at least 182 bytes.
    if (uint64_t{rfork->offset} + rfork->length > size ||
        uint64_t{finder->offset} + KEST_EAS_FINDER_INFO_SIZE > size) {
        return QLIB_ERR_READ_FAILED;
    }
    if (!eas::Resize(fork, rfork->length)) {
        return QLIB_ERR_BUFFER_TOO_SMALL;
    }
    finderInfo.assign(KEST_EAS_FINDER_INFO_SIZE, 0);
    // An empty fork is valid: its read is skipped and only the Finder info is fetched.
    if ((!fork.empty() && !ReadExactly(fd, fork.data(), fork.size(), rfork->offset)) ||
        !ReadExactly(fd, finderInfo.data(), finderInfo.size(), finder->offset)) {
        return QLIB_ERR_READ_FAILED;
    }
    return 0;
}

void ResourceFileHead(uint32_t forkLength, uint8_t head[84])
{
    // The Finder info at 50 to 81 stays zero here. Bytes 82 and 83 do too, and lie where the
    // fork's data begins.
    memset(head, 0, 84);
    Put32(head, KEST_EAS_MAGIC);
    Put32(head + 4, KEST_EAS_VERSION);
    memcpy(head + 8, "KESTRAVA        ", 16);
    Put16(head + 24, 2);
    Put32(head + 26, KEST_EAS_ID_FINDER_INFO);
    // The header and two descriptors take 26 + 2 * 12 = 50 bytes, and 32 more of Finder info put
    // the fork at 82.
    Put32(head + 30, kAdoubleFinderInfoAt);
    Put32(head + 34, KEST_EAS_FINDER_INFO_SIZE);
    Put32(head + 38, KEST_EAS_ID_RFORK);
    Put32(head + 42, kAdoubleForkAt);
    Put32(head + 46, forkLength);
}

}  // namespace kest::shares::ea
