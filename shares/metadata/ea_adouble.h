#ifndef KEST_SHARES_EA_ADOUBLE_H
#define KEST_SHARES_EA_ADOUBLE_H

// The AppleDouble files that come from clients and older versions (resource
// files, sidecars): the 26-byte header, the descriptors after it, and what
// the conversions take from them. Every count and offset in them is outside
// input: nothing is read or allocated before it is known to lie in the file.

#include <cstdint>
#include <vector>

#include "kest_eas.h"

namespace kest::shares::ea {

constexpr uint32_t kAdoubleHeaderSize = 26;
constexpr uint32_t kAdoubleDescriptorSize = 12;
constexpr uint32_t kAdoubleVersion1 = 0x00010000;
constexpr uint32_t kAdoubleIdAfpFileInfo = 14;
// Where this system's two-entry files keep the Finder info and the fork.
constexpr uint32_t kAdoubleFinderInfoAt = 50;
constexpr uint32_t kAdoubleForkAt = 82;

struct AdoubleHeader {
    uint8_t raw[kAdoubleHeaderSize];  // as read
    uint32_t magic;
    uint32_t version;
    uint16_t count;
};

// The header at offset 0: false on a short read, errno EIO for an I/O error.
bool ReadAdoubleHeader(int fd, AdoubleHeader *header);
// The header's descriptors: false on a short read (errno as above).
bool ReadAdoubleDescriptors(int fd, const AdoubleHeader &header,
                            std::vector<KEST_EAS_DESCRIPTOR> &descriptors);
// The first descriptor of an id, or null.
const KEST_EAS_DESCRIPTOR *FindDescriptor(const std::vector<KEST_EAS_DESCRIPTOR> &descriptors,
                                          uint32_t id);

// The Mac flags an older resource file keeps: read-only and hidden of the
// AFP file info, invisible of the Finder flags. 0, or the error code
// (QLIB_ERR_READ_FAILED unreadable, QLIB_ERR_BAD_FORMAT not version 2 or neither entry).
struct MacFlags {
    bool readOnly = false;
    bool hidden = false;
};
int ReadMacFlags(int fd, MacFlags *flags);

// The Finder info (32 bytes) and the resource fork of a resource file, for
// native attributes. 0, or the error code (QLIB_ERR_READ_FAILED unreadable or not version
// 2, QLIB_ERR_OPERATION_FAILED without Finder info or fork, QLIB_ERR_BUFFER_TOO_SMALL no memory).
int ReadResourceParts(int fd, std::vector<uint8_t> &finderInfo, std::vector<uint8_t> &fork);

// The 84 bytes this system's resource files begin with: version 2, the
// filler "KESTRAVA", Finder info at 50 (32 bytes) and the fork at 82.
void ResourceFileHead(uint32_t forkLength, uint8_t head[84]);

}  // namespace kest::shares::ea

#endif
