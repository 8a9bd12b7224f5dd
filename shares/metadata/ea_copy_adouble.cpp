// Writing a file's attributes as a two-entry AppleDouble sidecar.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ea_adouble.h"
#include "ea_path_parts.h"
#include "ea_place.h"
#include "eas_layout.h"
#include "kest_ea_copy.h"
#include "kest_eas.h"
#include "path_parts.h"
#include "qlib_log.h"
#include "tree_path.h"
#include "tree_walk.h"
#include "unique_fd.h"

namespace {

using namespace kest::shares;
using namespace kest::shares::ea;

constexpr size_t kChunk = 16384;
constexpr size_t kBlankLength = sizeof KEST_EA_BLANK_FORK - 1;
static_assert(kBlankLength == 46, "the blank text is 46 bytes");

using Fd = kest::base::UniqueFd;

int ReadReason()
{
    return errno == EIO ? -13 : -5;
}
int WriteReason()
{
    return errno == EIO ? -13 : errno == ENOSPC ? -9 : -5;
}

// A sidecar name a FAT or NTFS volume, or a client, cannot take.
int SidecarRefusal(const char *szDst)
{
    std::string name = kest::base::PathName(WithoutTrailingSlash(szDst));
    if (name.size() >= 2 && strcasecmp(name.c_str() + 2, "Icon\r") == 0) {
        return -32;
    }
    if (name.find_first_of("\\/:*?\"><|\r\n") != std::string::npos) {
        return -33;
    }
    return 0;
}

bool Write(int fd, const void *data, size_t size, uint64_t offset)
{
    const auto *at = static_cast<const uint8_t *>(data);
    while (size > 0) {
        ssize_t put = pwrite(fd, at, size, static_cast<off_t>(offset));
        if (put <= 0) {
            if (put == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        at += put;
        size -= static_cast<size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
    return true;
}

// Copies up to length bytes from one offset to another, in chunks; the
// source ending first ends it. *pCopied counts what arrived.
int CopyPart(int in, uint64_t from, int out, uint64_t to, uint64_t length, const char *szSrc,
             const char *szDst, uint64_t *pCopied)
{
    *pCopied = 0;
    std::vector<uint8_t> chunk(kChunk);
    while (length > 0) {
        size_t want = length < kChunk ? static_cast<size_t>(length) : kChunk;
        ssize_t got = pread(in, chunk.data(), want, static_cast<off_t>(from));
        if (got < 0) {
            QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to read %s, cRead=%d, cToRead=%d, reason=%s.\n",
                     "EACopyAdoubleV2", szSrc, static_cast<int>(got), static_cast<int>(want),
                     strerror(errno));
            return ReadReason();
        }
        if (got == 0) {
            return 0;
        }
        if (!Write(out, chunk.data(), static_cast<size_t>(got), to)) {
            QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to write %s, reason=%s.\n", "EACopyAdoubleV2",
                     szDst, strerror(errno));
            return WriteReason();
        }
        from += static_cast<uint64_t>(got);
        to += static_cast<uint64_t>(got);
        length -= static_cast<uint64_t>(got);
        *pCopied += static_cast<uint64_t>(got);
    }
    return 0;
}

// The destination written whole as a fresh file beside its name, renamed
// over it once complete: what stands at the name (another user's file, a
// second name of one, a FIFO) is never written through, and a copy that
// fails leaves it as it was.
class FreshAdouble {
public:
    ~FreshAdouble()
    {
        if (!temp_.empty()) {
            folder_.RemoveFile(temp_.c_str());
        }
    }
    int Open(const char *szDst)
    {
        if (!OpenParent(szDst, &folder_, &name_)) {
            return -1;
        }
        return folder_.MakeTemporary(".kest-adouble", O_WRONLY, 0777, &temp_);
    }
    bool Install()
    {
        if (!folder_.Rename(temp_.c_str(), folder_, name_.c_str(), 0)) {
            return false;
        }
        temp_.clear();
        return true;
    }

private:
    kest::core::Folder folder_;
    std::string name_;
    std::string temp_;
};

// The two-entry file: the header as the source has it (version 2, two
// entries), the Finder-info and fork descriptors, the Finder info and the
// fork.
int CopyV2(const char *szSrc, const char *szDst)
{
    Fd in;
    in.Reset(OpenAtPath(szSrc, O_RDONLY));
    if (!in.Valid()) {
        if (errno == ENOENT) {
            return 0;
        }
        QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to open %s, reason=%s.\n", "EACopyAdoubleV2", szSrc,
                 strerror(errno));
        return -2;
    }
    FreshAdouble fresh;
    Fd out;
    out.Reset(fresh.Open(szDst));
    if (!out.Valid()) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to open %s, reason=%s.\n", "EACopyAdoubleV2", szDst,
                 strerror(errno));
        return -2;
    }
    AdoubleHeader header;
    std::vector<KEST_EAS_DESCRIPTOR> descriptors;
    if (!ReadAdoubleHeader(in.Get(), &header) ||
        !ReadAdoubleDescriptors(in.Get(), header, descriptors)) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to read %s, reason=%s.\n", "EACopyAdoubleV2", szSrc,
                 strerror(errno));
        return ReadReason();
    }
    uint8_t head[kAdoubleHeaderSize];
    memcpy(head, header.raw, sizeof head);
    eas::Put32(head + 4, KEST_EAS_VERSION);
    eas::Put16(head + 24, 2);
    if (!Write(out.Get(), head, sizeof head, 0)) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to write to %s, reason=%s.\n", "EACopyAdoubleV2", szDst,
                 strerror(errno));
        return WriteReason();
    }
    bool countKnown = header.count == 2 || header.count == 13;
    uint64_t at = kAdoubleHeaderSize;
    uint64_t forkLength = 0;
    uint64_t forkDescriptorAt = 0;
    for (const KEST_EAS_DESCRIPTOR &d : descriptors) {
        // An entry given twice counts once, as the first (the one whose
        // data is copied): another descriptor would be written over the
        // Finder info and promise data the file does not hold.
        if ((d.id != KEST_EAS_ID_FINDER_INFO && d.id != KEST_EAS_ID_RFORK) ||
            &d != FindDescriptor(descriptors, d.id)) {
            continue;
        }
        if (!countKnown) {
            return -5;
        }
        KEST_EAS_DESCRIPTOR written = {d.id, kAdoubleFinderInfoAt, KEST_EAS_FINDER_INFO_SIZE};
        if (d.id == KEST_EAS_ID_RFORK) {
            // A fork that holds only the blank text arrives empty.
            char blank[kBlankLength];
            bool isBlank = d.length > 62 &&
                           eas::ReadAt(in.Get(), blank, sizeof blank, uint64_t{d.offset} + 16) &&
                           memcmp(blank, KEST_EA_BLANK_FORK, sizeof blank) == 0;
            written = {d.id, kAdoubleForkAt, isBlank ? 0 : d.length};
            forkLength = written.length;
            forkDescriptorAt = at;
        }
        uint8_t raw[kAdoubleDescriptorSize];
        eas::Put32(raw, written.id);
        eas::Put32(raw + 4, written.offset);
        eas::Put32(raw + 8, written.length);
        if (!Write(out.Get(), raw, sizeof raw, at)) {
            QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to write to %s, reason=%s.\n", "EACopyAdoubleV2",
                     szDst, strerror(errno));
            return WriteReason();
        }
        at += sizeof raw;
    }
    const KEST_EAS_DESCRIPTOR *finder = FindDescriptor(descriptors, KEST_EAS_ID_FINDER_INFO);
    const KEST_EAS_DESCRIPTOR *fork = FindDescriptor(descriptors, KEST_EAS_ID_RFORK);
    uint64_t copied = 0;
    int rc =
        CopyPart(in.Get(), finder != nullptr ? finder->offset : kAdoubleFinderInfoAt, out.Get(),
                 kAdoubleFinderInfoAt, KEST_EAS_FINDER_INFO_SIZE, szSrc, szDst, &copied);
    if (rc == 0) {
        rc = CopyPart(in.Get(), fork != nullptr ? fork->offset : kAdoubleForkAt, out.Get(),
                      kAdoubleForkAt, forkLength, szSrc, szDst, &copied);
    }
    // A source that ends before its entries do still gives a file whose
    // entries lie inside it: the Finder info padded with zeros, the fork's
    // length what there was of it.
    if (rc == 0 && forkDescriptorAt != 0 && copied < forkLength) {
        uint8_t length[4];
        eas::Put32(length, static_cast<uint32_t>(copied));
        if (!Write(out.Get(), length, sizeof length, forkDescriptorAt + 8)) {
            rc = WriteReason();
        }
    }
    struct stat st;
    if (rc == 0 && fstat(out.Get(), &st) == 0 &&
        static_cast<uint64_t>(st.st_size) < kAdoubleForkAt &&
        ftruncate(out.Get(), kAdoubleForkAt) != 0) {
        rc = WriteReason();
    }
    if (rc == 0 && fchmod(out.Get(), 0777) != 0) {
        rc = errno == EIO ? -13 : -14;
    }
    if (rc == 0 && !fresh.Install()) {
        QLIB_LOG(LOG_ERR, "%s:%d(%s) failed to write to %s, reason=%s.\n", "EACopyAdoubleV2", szDst,
                 strerror(errno));
        rc = WriteReason();
    }
    return rc;
}

// The source must be a version 2 file; an empty or missing one has nothing.
int CheckSource(const char *szSrc)
{
    Fd in;
    in.Reset(OpenAtPath(szSrc, O_RDONLY));
    if (!in.Valid()) {
        if (errno == ENOENT) {
            return 1;
        }
        QLIB_LOG(LOG_ERR, "%s:%d failed to open %s, reason=%s.\n", szSrc, strerror(errno));
        return -2;
    }
    struct stat st;
    if (fstat(in.Get(), &st) == 0 && st.st_size == 0) {
        return 1;
    }
    AdoubleHeader header;
    if (!ReadAdoubleHeader(in.Get(), &header)) {
        QLIB_LOG(LOG_ERR, "%s:%d failed to read %s, reason=%s.\n", szSrc, strerror(errno));
        return ReadReason();
    }
    if (header.version == kAdoubleVersion1) {
        QLIB_LOG(LOG_ERR, "%s:%d Apple double v1 doens't support now");
        return -1;
    }
    return header.version == KEST_EAS_VERSION ? 0 : -1;
}

}  // namespace

int EACopyAdouble(const char *szSrc, const char *szDst, int mode)
{
    if (szSrc == nullptr || szDst == nullptr || mode < KEST_EA_ADOUBLE_TO_SIDECAR ||
        mode > KEST_EA_ADOUBLE_COPY_SIDECAR) {
        return -1;
    }
    if (mode == KEST_EA_ADOUBLE_TO_SIDECAR || mode == KEST_EA_ADOUBLE_COPY_SIDECAR) {
        if (int refusal = SidecarRefusal(szDst)) {
            return refusal;
        }
    }
    if (mode == KEST_EA_ADOUBLE_COPY || mode == KEST_EA_ADOUBLE_COPY_SIDECAR) {
        // Put in the destination's place whole, as "cp -f" would leave it.
        kest::core::Folder from;
        kest::core::Folder to;
        std::string fromName;
        std::string toName;
        kest::core::FileCopyAt how;
        how.keepOwner = false;
        how.sync = false;
        return OpenParent(szSrc, &from, &fromName) && OpenParent(szDst, &to, &toName) &&
                       kest::core::CopyFileAt(from, fromName.c_str(), to, toName.c_str(), how)
                   ? 0
                   : -1;
    }
    int checked = CheckSource(szSrc);
    if (checked != 0) {
        return checked > 0 ? 0 : checked;
    }
    return CopyV2(szSrc, szDst);
}
